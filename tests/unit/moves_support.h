// Shared set-up for the move tests: the static tables come from the board
// tests' environment (this process acting as a main process), the history
// counters are reset before any test, plus EPD perft lines and small
// position helpers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board_test_env.h"
#include "board/history.h"

namespace moves_test {

// Quiet-move scores divide by the history tries, which start at 1.
inline const bool history_ready = (reset_history(), true);

// UCI text ("e7e8q") -> Move for the current position, with the flags the
// engine uses (castling as the king's two-square step, en passant, bishop
// promotion code by square colour).
inline Move mv(const char* text) {
  const int from = sq(text), to = sq(text + 2);
  const int piece = board.squares[from];
  Move flag = 0;
  switch (text[4]) {
    case 'q': flag = MOVE_PROMO_Q; break;
    case 'r': flag = MOVE_PROMO_R; break;
    case 'n': flag = MOVE_PROMO_N; break;
    case 'b': flag = is_light_square(to) ? MOVE_PROMO_LB : MOVE_PROMO_DB; break;
    default:
      if (piece >= WHITE_KING && (to - from == 2 || from - to == 2)) flag = MOVE_CASTLE;
      if (piece < WHITE_KNIGHT && to == cur_state->ep_target && cur_state->ep_target && file_of(from) != file_of(to))
        flag = MOVE_EP;
  }
  return make_move_code(from, to, flag);
}

inline std::string text(Move m) {
  static const char promo[16] = {0, 0, 0, 0, 'n', 0, 'b', 0, 'b', 0, 'r', 0, 'q'};
  std::string s;
  s += char('a' + file_of(move_from(m)));
  s += char('1' + rank_of(move_from(m)));
  s += char('a' + file_of(move_to(m)));
  s += char('1' + rank_of(move_to(m)));
  if (is_promotion(m)) s += promo[move_flag(m)];
  return s;
}

inline std::vector<std::string> texts(const std::vector<Move>& moves) {
  std::vector<std::string> v;
  for (Move m : moves) v.push_back(text(m));
  return v;
}

// Sets up a FEN and fills the attack sets the generators read.
inline void load(const std::string& fen) {
  ASSERT_TRUE(set_position(fen.c_str())) << fen;
  fill_attack_sets();
}

struct PerftLine {
  std::string fen;
  std::vector<std::pair<int, uint64_t>> counts;  // (depth, nodes)
};

// Lines "FEN ;D1 n ;D2 n ..." of a data file.
inline std::vector<PerftLine> read_perft_file(const std::string& name) {
  std::vector<PerftLine> out;
  std::ifstream in(std::string(VORN_DATA_DIR) + "/" + name);
  std::string line;
  while (std::getline(in, line)) {
    const size_t semi = line.find(';');
    if (semi == std::string::npos) continue;
    PerftLine p;
    p.fen = line.substr(0, semi);
    for (size_t pos = semi; pos != std::string::npos; pos = line.find(';', pos + 1)) {
      size_t d = line.find('D', pos);
      if (d == std::string::npos) break;
      char* end;
      const long depth = std::strtol(line.c_str() + d + 1, &end, 10);
      const unsigned long long n = std::strtoull(end, nullptr, 10);
      p.counts.push_back({int(depth), uint64_t(n)});
    }
    out.push_back(p);
  }
  return out;
}

}  // namespace moves_test
