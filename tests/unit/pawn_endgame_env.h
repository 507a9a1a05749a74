// Start-up shared by the pawn and endgame tests: this process plays the main
// process (shared regions named after its own pid, removed at the end), builds
// every static table once, and offers FEN helpers around the global board.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "board/board.h"
#include "board/position.h"
#include "board/tables.h"
#include "eval/endgame.h"
#include "eval/pawns.h"
#include "main/globals.h"
#include "platform/shm.h"

class PawnEndgameEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    is_child = 0;
    is_main = 1;
    owner_id = own_pid = int(getpid());
    init_tables();
  }
  void TearDown() override {
    for (const char* kind : {"MAGIC", "MATERIAL"}) {
      char name[64];
      shm_name(name, sizeof name, kind, owner_id);
      shm_remove(name);
    }
  }
};

inline ::testing::Environment* const pawn_endgame_env = ::testing::AddGlobalTestEnvironment(new PawnEndgameEnv);

// "e4" -> square index.
inline int sq(const char* name) { return make_square(name[0] - 'a', name[1] - '1'); }

// The same position with colours exchanged and the board turned top to
// bottom (side to move, castling rights and en-passant square follow).
inline std::string mirror_fen(const std::string& fen) {
  std::string placement = fen.substr(0, fen.find(' '));
  std::string rest = fen.substr(fen.find(' ') + 1);
  std::string ranks[8];
  int r = 0;
  for (char c : placement) {
    if (c == '/')
      ++r;
    else
      ranks[r] += char(isupper(c) ? tolower(c) : toupper(c));
  }
  std::string out;
  for (int i = 7; i >= 0; --i) out += ranks[i] + (i ? "/" : "");
  char side = rest[0] == 'w' ? 'b' : 'w';
  std::string castle = "-", ep = "-";
  size_t p = rest.find(' ', 2);
  std::string cr = rest.substr(2, p == std::string::npos ? std::string::npos : p - 2);
  if (cr != "-") {
    castle.clear();
    for (char c : std::string("KQkq"))
      if (cr.find(char(isupper(c) ? tolower(c) : toupper(c))) != std::string::npos) castle += c;
  }
  if (p != std::string::npos && p + 1 < rest.size() && rest[p + 1] != '-') {
    ep = rest.substr(p + 1, 2);
    ep[1] = char('1' + ('8' - ep[1]));
  }
  return out + " " + side + " " + castle + " " + ep;
}
