#pragma once
// The catalogue's collections, shared by network spawn messages, the backend inventory binding
// and gifts.
enum class CollectType : int {
  Unknown = -1,
  Action = 0,
  Actor = 1,
  Attachment = 2,
  Toy = 3,
  Color = 4,
  Connect = 5,
  Item = 6,
  Emote = 7,
  Stage = 8,
  Data = 9,
  FieldItem = 10,
  TresureItem = 11,
  Tips = 12,
};
