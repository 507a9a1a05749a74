// Start-up for the search tests: a main process whose shared regions carry
// its own pid (parallel test runs never meet), a small hash table, no input
// polling and no time limit; the regions are removed at the end.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/roles.h"
#include "base/shared_area.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/position.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "main/shared.h"
#include "main/startup.h"
#include "platform/clock.h"
#include "platform/shm.h"
#include "search/root.h"
#include "search/search.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "uci/output.h"
#include "uci/uci.h"

// A clock search that never runs out: the in-tree polls neither stop the
// search nor read standard input (an unlimited search would).
inline void no_time_limit() {
  search_state.unlimited = 0;
  search_state.movetime_given = 0;
  search_state.stop = 0;
  search_state.hard_time = search_state.soft_time = 1 << 30;
  search_state.start = now_ms();
}

class SearchEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    is_child = 0;
    is_main = 1;
    owner_id = own_pid = int(getpid());
    attach_shared_area();
    init_subsystems();
    init_front_end();
    search_options.hash_entries = int64_t(4) << 16;  // 4 MB
    search_options.large_pages = 0;
    allocate_hash();
    search_state.input_polling = 0;
    output_enabled = 0;
    new_game(1);
    no_time_limit();
  }
  void TearDown() override {
    for (const char* kind : {"SHARED", "MAGIC", "MATERIAL", "HASH", "PV_HASH"}) {
      char name[64];
      shm_name(name, sizeof name, kind, owner_id);
      shm_remove(name);
    }
  }
};

inline ::testing::Environment* const search_env = ::testing::AddGlobalTestEnvironment(new SearchEnv);

// A fresh game at the given position: empty tables, no learned statistics.
inline void fresh_position(const std::string& fen) {
  new_game(1);
  no_time_limit();
  output_enabled = 0;
  ASSERT_TRUE(set_position(fen.c_str())) << fen;
  evaluate();
}

// Iterative deepening with full windows at the root record, driven by the
// PV node search itself: returns the score of the last iteration; the best
// move is left in ply_stack[0].best_move.
inline int search_node(int depth) {
  int v = 0;
  for (int d = 2; d <= depth; d += 2) {
    std::memset(&ply_stack[1], 0, sizeof(PlyState) * (MAX_PLY - 1));
    cur_state = ply_stack;
    reset_search_polls();
    v = cur_state->side_to_move == WHITE ? pv_search<WHITE>(-MATE_VALUE, MATE_VALUE, d, 0)
                                         : pv_search<BLACK>(-MATE_VALUE, MATE_VALUE, d, 0);
    EXPECT_EQ(cur_state, ply_stack) << "the search must leave the root current";
  }
  return v;
}

// The same through the engine's root search (root move list, ordering and
// root singular test, no aspiration); the move is left in root_best_move.
inline int search_root(int depth) {
  cur_state = ply_stack;
  reset_search_polls();
  previous_score = -MATE_VALUE;
  prepare_root_moves_for_side();
  int v = 0;
  for (int d = 2; d <= depth; d += 2) {
    std::memset(&ply_stack[1], 0, sizeof(PlyState) * (MAX_PLY - 1));
    v = root_search_for_side(-MATE_VALUE, MATE_VALUE, d);
    previous_score = v;
    EXPECT_EQ(cur_state, ply_stack) << "the search must leave the root current";
  }
  return v;
}

// "e2e4" / "e7e8q" -> Move in the current position (no legality test).
inline Move text_move(const char* t) {
  const int from = make_square(t[0] - 'a', t[1] - '1');
  const int to = make_square(t[2] - 'a', t[3] - '1');
  Move flag = 0;
  const int piece = board.squares[from];
  if (t[4] == 'q') flag = MOVE_PROMO_Q;
  if (t[4] == 'n') flag = MOVE_PROMO_N;
  if (t[4] == 'r') flag = MOVE_PROMO_R;
  if (t[4] == 'b') flag = is_light_square(to) ? MOVE_PROMO_LB : MOVE_PROMO_DB;
  if ((piece & ~1) == KING && (from == E1 || from == E8) && (to - from == 2 || from - to == 2)) flag = MOVE_CASTLE;
  if ((piece & ~1) == PAWN && file_of(from) != file_of(to) && board.squares[to] == 0) flag = MOVE_EP;
  return make_move_code(from, to, flag);
}

inline std::string move_text(Move m) {
  std::string s;
  s += char('a' + file_of(move_from(m)));
  s += char('1' + rank_of(move_from(m)));
  s += char('a' + file_of(move_to(m)));
  s += char('1' + rank_of(move_to(m)));
  switch (move_flag(m)) {
    case 4: s += 'n'; break;
    case 6:
    case 8: s += 'b'; break;
    case 10: s += 'r'; break;
    case 12: s += 'q'; break;
    default: break;
  }
  return s;
}
