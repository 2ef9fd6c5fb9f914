/* Writes a save file with known records, independently of the game's code: the layers are
 * built here with zlib (gzip), OpenSSL (PBKDF2-HMAC-SHA1, Base64) and libmcrypt (Rijndael with a
 * 256-bit block, CBC). The game's test reads it back, so both sides must agree on the format.
 *
 * usage: savefile_fixture OUTPUT PASSWORD
 * Salts and vectors come from a fixed seed so the committed fixture is reproducible. */
#include <mcrypt.h>
#include <openssl/evp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

/* Shared by every call to fill, so each salt and vector depends on how many bytes were drawn
   before it. Reordering records or calls changes the whole fixture from that point on. */
static uint32_t seed = 0x5eed1234u;
static void fill(unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    /* Unsigned overflow wraps, giving a linear congruential generator modulo 2^32. The top byte is
       taken because the low bits of such a generator repeat after short cycles. */
    seed = seed * 1664525u + 1013904223u;
    p[i] = (unsigned char)(seed >> 24);
  }
}

static void die(const char* what) {
  fprintf(stderr, "savefile_fixture: %s\n", what);
  exit(1);
}

/* Returns a buffer the caller frees, with its size in out_len. The text's terminating zero is not
   compressed. */
static unsigned char* gzip_text(const char* text, size_t* out_len) {
  z_stream z;
  /* Zeroed allocator fields make zlib use its default allocator. */
  memset(&z, 0, sizeof z);
  /* 15 is the largest window; adding 16 asks for a gzip wrapper instead of a zlib one. */
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) die("deflateInit2");
  /* The bound is asked for after the init because it depends on the chosen settings. The buffer
     must hold the whole result, since a single deflate call has to finish the stream. */
  size_t cap = deflateBound(&z, strlen(text)) + 64;
  unsigned char* out = malloc(cap);
  z.next_in = (unsigned char*)text;
  z.avail_in = (uInt)strlen(text);
  z.next_out = out;
  z.avail_out = (uInt)cap;
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) die("deflate");
  *out_len = cap - z.avail_out;
  deflateEnd(&z);
  return out;
}

static char* b64(const unsigned char* p, size_t n) {
  /* Four characters for every three bytes begun, plus the terminating zero that EVP_EncodeBlock
     writes: 32 bytes give 4 * 11 + 1 = 45. */
  char* out = malloc(4 * ((n + 2) / 3) + 1);
  EVP_EncodeBlock((unsigned char*)out, p, (int)n);
  return out;
}

/* gzip -> Base64 -> [salt|iv|Rijndael-256-CBC(PKCS#7)] -> Base64 */
static char* encode_record(const char* json, const char* password) {
  size_t gz_len;
  unsigned char* gz = gzip_text(json, &gz_len);
  char* inner = b64(gz, gz_len);
  free(gz);

  size_t plain_len = strlen(inner);
  /* Always 1 to 32 bytes, each holding the pad length. 100 characters get 28 and make 128; 64
     characters get a full extra block of 32, so a reader can always strip the padding. */
  size_t pad = 32 - plain_len % 32;
  size_t body_len = plain_len + pad;
  /* Salt at 0, vector at 32, text from 64 on. The text is encrypted in place, so the first 64
     bytes stay readable and one Base64 pass covers the whole frame. */
  unsigned char* frame = malloc(64 + body_len);
  unsigned char* salt = frame;
  unsigned char* iv = frame + 32;
  unsigned char* body = frame + 64;
  fill(salt, 32);
  fill(iv, 32);
  memcpy(body, inner, plain_len);
  memset(body + plain_len, (int)pad, pad);
  free(inner);

  unsigned char key[32];
  /* The salt is new for each record, so the key is derived again each time: 1000 rounds, 32 bytes
     out. A reader needs the same round count and the salt from the frame. */
  if (!PKCS5_PBKDF2_HMAC_SHA1(password, (int)strlen(password), salt, 32, 1000, 32, key)) die("pbkdf2");

  /* The 256 in mcrypt's name is the block size. AES fixes the block at 128 bits, so an AES-256
     routine cannot stand in for it; the size check below guards this. */
  MCRYPT td = mcrypt_module_open("rijndael-256", NULL, "cbc", NULL);
  if (td == MCRYPT_FAILED) die("mcrypt_module_open");
  if (mcrypt_enc_get_block_size(td) != 32) die("block size");
  /* The vector in the frame is part of the output, so the cipher is handed a copy. */
  unsigned char ivcopy[32];
  memcpy(ivcopy, iv, 32);
  if (mcrypt_generic_init(td, key, 32, ivcopy) < 0) die("mcrypt_generic_init");
  if (mcrypt_generic(td, body, (int)body_len) != 0) die("mcrypt_generic");
  mcrypt_generic_deinit(td);
  mcrypt_module_close(td);

  char* out = b64(frame, 64 + body_len);
  free(frame);
  return out;
}

/* Escapes quotes and backslashes only, so strings passed in must hold no control characters. The
   encoded records are Base64 and need no escaping. */
static void json_string(FILE* f, const char* s) {
  fputc('"', f);
  for (; *s; ++s) {
    if (*s == '"' || *s == '\\') fputc('\\', f);
    fputc(*s, f);
  }
  fputc('"', f);
}

int main(int argc, char** argv) {
  if (argc != 3) die("usage: savefile_fixture OUTPUT PASSWORD");
  const char* password = argv[2];

  /* The order ties three arrays together: the first two keys take their values from plain, the
     other six from records, so key 2, userInfo, goes with records[0]. */
  static const char* keys[] = {"backupKey", "backupVer", "userInfo", "userItems", "userGs2",
                               "userPlayStatus", "chatAiData", "dirty"};
  static const char* plain[] = {"KEY002", "1.02"};
  static const char* records[] = {
      /* userInfo */
      "{\"dirty\":{\"isLocalDirty\":false,\"_isServerDirty\":true},\"playerName\":\"Fixture Fan\","
      "\"nationalFlag\":\"jp\",\"setting\":{\"bgmVolume\":0.25,\"sfxVolume\":0.5,"
      "\"cameraControlRate\":1.5,\"chatDisplay\":false},\"accessPoint\":1}",
      /* userItems */
      "{\"dirty\":{\"isLocalDirty\":false,\"_isServerDirty\":true},\"currentSkinId\":\"Bk7mQa2L\","
      "\"equipEmotes\":[\"Em1wAv3e\",\"\",\"Em2dNc5e\",\"\"],"
      "\"skinEquips\":{\"equipList\":[{\"id\":\"Bk7mQa2L\",\"equipIds\":[\"Ac1hAt4x\",\"Ac5bLn9w\"]}]},"
      "\"unlockSkins\":[{\"id\":\"XlB9nVoG\",\"_count\":1,\"_expiresAt\":0,\"_consume\":0},"
      "{\"id\":\"Bk7mQa2L\",\"_count\":2,\"_expiresAt\":0,\"_consume\":0}],"
      "\"unlockAcces\":[{\"id\":\"Ac1hAt4x\",\"_count\":1,\"_expiresAt\":0,\"_consume\":0}],"
      "\"unlockEmotes\":[],"
      "\"items\":[{\"id\":\"It7pRk6e\",\"_count\":3,\"_expiresAt\":0,\"_consume\":1}],"
      "\"acceGroup\":{\"groupList\":[{\"groupId\":\"pkRoyal\",\"selectId\":\"Ac1hAt4x\"}]},"
      "\"onUnlockAllSkin\":false,\"onUnlockAllEmote\":false,\"onUnlockAllAcces\":false}",
      /* userGs2: a readable password, as an older build wrote it */
      "{\"dirty\":{\"isLocalDirty\":false,\"_isServerDirty\":true},\"identifyID\":\"fXt9Qe2L\","
      "\"account\":{\"UserId\":\"fixture-user-0001\",\"Password\":\"fixturePw77\",\"CreatedAt\":1700000000000},"
      "\"takeover\":{\"UserId\":\"\",\"Password\":\"\",\"CreatedAt\":0},"
      "\"coin\":{\"_value\":250},\"coinBreakdown\":{\"Slot\":2,\"Paid\":100,\"Free\":150,\"UpdatedAt\":0},"
      "\"masterVersion\":12,\"userDataVersion\":34,\"localVersion\":1,\"bundleVersion\":1,"
      "\"versions\":{\"showcase\":1,\"lottery\":2,\"exchange\":3,\"schedule\":4,\"inbox\":5,"
      "\"inventory\":6,\"mission\":7,\"photonRegion\":8},\"isTakeover\":false}",
      /* userPlayStatus: written before challengePlayData existed */
      "{\"dirty\":{\"isLocalDirty\":false,\"_isServerDirty\":true},\"sceneTresureList\":[{\"sceneId\":\"park_main\","
      "\"expiresAt\":0,\"calculated\":true,\"tresureboxList\":[{\"tresureSyncId\":7,\"displayed\":true,"
      "\"received\":false,\"appearanceName\":\"chest_gold\"}]}],"
      "\"currentGameMode\":0,\"playData\":{\"playCount\":7,\"playReviewVer\":1},"
      "\"singlePlayData\":{\"level\":4},\"exemptAdCount\":0}",
      /* chatAiData */
      "{\"dirty\":{\"isLocalDirty\":false,\"_isServerDirty\":true},"
      "\"chatPresets\":[{\"presetKey\":\"staff_gate\",\"json\":\"{\\\"mood\\\":\\\"sunny\\\"}\"}],"
      "\"_onResetPreset\":false}",
      /* dirty */
      "{\"isLocalDirty\":false,\"_isServerDirty\":true}",
  };

  FILE* f = fopen(argv[1], "wb");
  if (!f) die("cannot open output");
  /* The file opens with a UTF-8 byte order mark. Keys and values are two parallel arrays, so a
     value belongs to the key at the same index. */
  fputs("\xEF\xBB\xBF{\"keys\":[", f);
  for (int i = 0; i < 8; ++i) {
    if (i) fputc(',', f);
    json_string(f, keys[i]);
  }
  fputs("],\"values\":[", f);
  for (int i = 0; i < 8; ++i) {
    if (i) fputc(',', f);
    if (i < 2) {
      json_string(f, plain[i]);
    } else {
      char* v = encode_record(records[i - 2], password);
      json_string(f, v);
      free(v);
    }
  }
  fputs("]}", f);
  /* Buffered output may reach the disk only at this point, so a full disk can first show up here. */
  if (fclose(f) != 0) die("write failed");
  return 0;
}
