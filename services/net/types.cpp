/*
 * Gives log-friendly names for the room service's enums through plain switches that return each
 * enumerator's own spelling. The results are string literals, so callers may keep the pointers and
 * must not free them.
 */
#include "services/net/types.h"

namespace svc::net {

const char* ErrorCodeName(ErrorCode code) {
  switch (code) {
    case ErrorCode::Ok: return "Ok";
    case ErrorCode::RoomFull: return "RoomFull";
    case ErrorCode::RoomClosed: return "RoomClosed";
    case ErrorCode::RoomNotFound: return "RoomNotFound";
    case ErrorCode::RoomNameTaken: return "RoomNameTaken";
    case ErrorCode::NoMatchingRoom: return "NoMatchingRoom";
    case ErrorCode::NotAllowed: return "NotAllowed";
    case ErrorCode::InvalidRequest: return "InvalidRequest";
    case ErrorCode::LimitExceeded: return "LimitExceeded";
    case ErrorCode::FilterError: return "FilterError";
    case ErrorCode::NotConnected: return "NotConnected";
  }
  // Reached by numbers outside the enum, such as 11 cast from a 16-bit wire value. Without a
  // default case, compilers that check enum switches can warn when a new code has no name here.
  return "Unknown";
}

const char* DisconnectCauseName(DisconnectCause cause) {
  switch (cause) {
    case DisconnectCause::None: return "None";
    case DisconnectCause::ClientRequest: return "ClientRequest";
    case DisconnectCause::ConnectFailed: return "ConnectFailed";
    case DisconnectCause::InvalidApplication: return "InvalidApplication";
    case DisconnectCause::InvalidRegion: return "InvalidRegion";
    case DisconnectCause::AuthRejected: return "AuthRejected";
    case DisconnectCause::ClientTimeout: return "ClientTimeout";
    case DisconnectCause::ServerTimeout: return "ServerTimeout";
    case DisconnectCause::ClosedByMaster: return "ClosedByMaster";
    case DisconnectCause::ServerShutdown: return "ServerShutdown";
    case DisconnectCause::ProtocolError: return "ProtocolError";
    case DisconnectCause::QueueOverflow: return "QueueOverflow";
  }
  // The causes run from 0 to 11, so a byte of 12 or more ends up here.
  return "Unknown";
}

const char* RpcTargetName(RpcTarget target) {
  switch (target) {
    case RpcTarget::All: return "All";
    case RpcTarget::Others: return "Others";
    case RpcTarget::AllCached: return "AllCached";
    case RpcTarget::AllOrdered: return "AllOrdered";
    case RpcTarget::Player: return "Player";
    case RpcTarget::Controller: return "Controller";
  }
  // Likewise for a target of 6 or more; the result is never null.
  return "Unknown";
}

}  // namespace svc::net
