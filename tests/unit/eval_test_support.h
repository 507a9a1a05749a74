// Shared helpers for the evaluation tests. The static tables come from the
// board tests' environment (this process as the main process).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/position.h"
#include "board/tables.h"
#include "board_test_env.h"
#include "eval/evaluate.h"
#include "eval/evaluate_impl.h"
#include "platform/cpu.h"

namespace eval_test {

// Sets up a FEN (failing the test on a rejected one) with fresh evaluation state.
inline bool load(const std::string& fen) {
  if (!set_position(fen.c_str())) {
    ADD_FAILURE() << "rejected FEN: " << fen;
    return false;
  }
  return true;
}

// Forces a full evaluation of the current position with one build.
inline void evaluate_fresh(bool hw) {
  cur_state->eval_key = 0;
  if (hw)
    evaluate_hw();
  else
    evaluate_portable();
}

inline void evaluate_fresh() { evaluate_fresh(has_popcount != 0); }

// The colour-mirrored twin of a FEN: board flipped top to bottom, colours and
// side to move exchanged, castling rights and en-passant square mirrored.
inline std::string mirror_fen(const std::string& fen) {
  std::vector<std::string> fields;
  size_t pos = 0;
  while (pos < fen.size()) {
    size_t end = fen.find(' ', pos);
    if (end == std::string::npos) end = fen.size();
    if (end > pos) fields.push_back(fen.substr(pos, end - pos));
    pos = end + 1;
  }
  auto swap_case = [](char c) {
    if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
    return c;
  };
  std::vector<std::string> ranks;
  std::string cur;
  for (char c : fields[0]) {
    if (c == '/') {
      ranks.push_back(cur);
      cur.clear();
    } else {
      cur += swap_case(c);
    }
  }
  ranks.push_back(cur);
  std::string out;
  for (size_t i = ranks.size(); i-- > 0;) {
    out += ranks[i];
    if (i) out += '/';
  }
  out += fields.size() > 1 && fields[1] == "b" ? " w" : " b";
  std::string castle = fields.size() > 2 ? fields[2] : "-";
  std::string mc;
  for (char c : std::string("KQkq"))
    if (castle.find(swap_case(c)) != std::string::npos) mc += c;
  out += ' ';
  out += mc.empty() ? std::string("-") : mc;
  std::string ep = fields.size() > 3 ? fields[3] : "-";
  if (ep != "-" && ep.size() == 2) ep[1] = char('1' + '8' - ep[1]);
  out += ' ';
  out += ep;
  return out;
}

inline std::vector<std::string> read_fens(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(line);
  return out;
}

inline Bitboard squares_bb(std::initializer_list<const char*> names) {
  Bitboard b = 0;
  for (const char* n : names) b |= square_bb(sq(n));
  return b;
}

// ---- stepping through the evaluation by hand ----

// Runs the evaluation's set-up and both sides' pawn set-up terms.
inline EvalState prepared(const std::string& fen) {
  EvalState e{};
  if (!load(fen)) return e;
  eval_detail::setup<false>(e, cur_state);
  eval_detail::setup_side<false, WHITE>(e);
  eval_detail::setup_side<false, BLACK>(e);
  return e;
}

// Set-up, then every step up to and including the bishops.
inline EvalState through_bishops(const std::string& fen) {
  EvalState e = prepared(fen);
  eval_detail::eval_queens<false, WHITE>(e);
  eval_detail::eval_rooks<false, WHITE>(e);
  eval_detail::eval_knights<false, WHITE>(e);
  eval_detail::eval_queens<false, BLACK>(e);
  eval_detail::eval_rooks<false, BLACK>(e);
  eval_detail::eval_knights<false, BLACK>(e);
  PawnEntry* pe = pawn_entry(cur_state->pawn_king_key);
  evaluate_pawns<false>(pe);
  e.pawns = pe;
  eval_detail::eval_bishops<false, WHITE>(e);
  eval_detail::eval_bishops<false, BLACK>(e);
  return e;
}

inline std::string packed(PackedScore v) {
  return "(" + std::to_string(mg_of(v)) + ", " + std::to_string(eg_of(v)) + ")";
}

}  // namespace eval_test
