// Search output. The principal variation is read back from the hash tables.
#include "uci/output.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "base/shared_area.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/trace.h"
#include "platform/clock.h"
#include "search/control.h"
#include "search/params.h"
#include "search/root.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "uci/position.h"

int output_enabled = 1;
Move pv_moves[PV_MAX + 1];
int pv_length = 0, pv_capacity = PV_MAX;

static void make_for_side(Move m) {
  if (cur_state->side_to_move == WHITE)
    make_move<WHITE>(m);
  else
    make_move<BLACK>(m);
}
// The side that made the move is the one not to move now.
static void unmake_for_side(Move m) {
  if (cur_state->side_to_move == WHITE)
    unmake_move<BLACK>(m);
  else
    unmake_move<WHITE>(m);
}

void score_to_text(int score, char* buf) {
  // A mate score is MATE_VALUE less the plies to the mate; UCI counts moves.
  if (score > NEAR_MATE)
    std::snprintf(buf, 24, "mate %d", (MATE_VALUE + 1 - score) / 2);
  else if (score < -NEAR_MATE)
    std::snprintf(buf, 24, "mate %d", -((score + MATE_VALUE + 1) / 2));
  else
    std::snprintf(buf, 24, "cp %d", score);
}

void pv_to_text(const Move* moves, char* buf, int size) {
  int n = 0;
  buf[0] = 0;
  for (int i = 0; i < PV_MAX && moves[i] != 0 && n + 7 < size; i++) {
    if (i > 0) buf[n++] = ' ';
    move_to_text(moves[i], buf + n);
    n += int(std::strlen(buf + n));
  }
}

void walk_pv() {
  const int cap = pv_capacity < PV_MAX ? pv_capacity : PV_MAX;
  if (pv_length >= cap || cur_state - ply_stack >= MAX_PLY - 2) {
    pv_moves[pv_length] = 0;
    return;
  }
  const Move move = deepest_hash_move();
  evaluate();
  // The tables are shared and unlocked: follow only moves that are legal here.
  if (move == 0 || !is_legal_move(move)) {
    pv_moves[pv_length] = 0;
    return;
  }
  pv_moves[pv_length++] = move;
  make_for_side(move);
  if (is_repetition())
    pv_moves[pv_length] = 0;
  else
    walk_pv();
  unmake_for_side(move);
}

static uint64_t total_nodes() { return shared_area != nullptr ? shared_area->total_nodes : node_count; }

static int64_t search_time() {
  const int64_t t = now_ms() - search_state.start;
  return t > 0 ? t : 0;
}

static uint64_t nodes_per_second(uint64_t nodes, int64_t t) { return t > 0 ? nodes * 1000 / uint64_t(t) : 0; }

void print_pv_info(int depth, int alpha, int beta, int score) {
  if (!output_enabled) return;
  int seldepth = 0;
  while (seldepth + 1 < MAX_PLY - 1 && ply_stack[seldepth + 1].attacked_by[WHITE] != 0) seldepth++;
  Move first = root_best_move != 0 ? root_best_move : Move(root_moves[0].move);
  if (first == 0) return;

  pv_capacity = PV_MAX;
  pv_moves[0] = first;
  evaluate();
  make_for_side(first);
  pv_length = 1;
  walk_pv();
  unmake_for_side(first);

  char pv[PV_MAX * 6 + 8], score_text[24];
  pv_to_text(pv_moves, pv, sizeof(pv));
  score_to_text(score, score_text);
  const char* bound = score >= beta ? " lowerbound" : score <= alpha ? " upperbound" : "";
  const uint64_t nodes = total_nodes();
  const int64_t t = search_time();
  std::printf("info depth %d seldepth %d score %s%s nodes %" PRIu64 " nps %" PRIu64 " time %" PRId64
              " hashfull %d pv %s\n",
              depth, seldepth, score_text, bound, nodes, nodes_per_second(nodes, t), t, hash_full_permille(), pv);
  std::fflush(stdout);
}

void print_multipv_info(int depth, int last_done) {
  if (!output_enabled) return;
  for (int i = 0; i < search_state.multipv && i < MAX_MULTIPV_MOVES && multipv_moves[i] != 0; i++) {
    const Move m = scored_move(multipv_moves[i]);
    const int s = scored_score(multipv_moves[i]);
    pv_capacity = PV_MAX - 1;
    pv_length = 0;
    std::memset(pv_moves, 0, sizeof(pv_moves));
    evaluate();
    make_for_side(m);
    walk_pv();
    unmake_for_side(m);
    std::memmove(pv_moves + 1, pv_moves, sizeof(Move) * PV_MAX);
    pv_moves[0] = m;
    pv_moves[PV_MAX] = 0;

    char pv[PV_MAX * 6 + 8], score_text[24];
    pv_to_text(pv_moves, pv, sizeof(pv));
    score_to_text(s, score_text);
    const uint64_t nodes = total_nodes();
    const int64_t t = search_time();
    std::printf("info multipv %d depth %d score %s nodes %" PRIu64 " nps %" PRIu64 " time %" PRId64
                " hashfull %d pv %s\n",
                i + 1, i > last_done ? depth - 1 : depth, score_text, nodes, nodes_per_second(nodes, t), t,
                hash_full_permille(), pv);
  }
  std::fflush(stdout);
}

void print_bestmove() {
  update_cpu_clock();
  if (!output_enabled) return;
  char score_text[24];
  score_to_text(root_best_score, score_text);
  std::printf("info nodes %" PRIu64 " time %" PRId64 " score %s\n", total_nodes(), search_time(), score_text);
  cur_state = ply_stack;
  evaluate();
  if (root_best_move == 0 || !is_legal_move(root_best_move)) {
    // UCI wants an answer to every "go"; a search without a move says so.
    if (root_has_no_move) std::printf("bestmove (none)\n");
    std::fflush(stdout);
    return;
  }
  make_for_side(root_best_move);
  pv_capacity = 1;
  pv_length = 0;
  walk_pv();
  unmake_for_side(root_best_move);

  char best[8], ponder[8];
  move_to_text(root_best_move, best);
  if (pv_length > 0) {
    move_to_text(pv_moves[0], ponder);
    std::printf("bestmove %s ponder %s\n", best, ponder);
  } else {
    std::printf("bestmove %s\n", best);
  }
  std::fflush(stdout);
}

void print_invalid_fen(const char* reason) {
  std::printf("info string invalid fen: %s\n", reason);
  std::fflush(stdout);
}

void print_iteration_start(int depth) {
  if (!output_enabled) return;
  std::printf("info depth %d\n", depth);
  std::fflush(stdout);
}

void print_current_move(Move move, int number) {
  if (!output_enabled) return;
  char text[8];
  move_to_text(move, text);
  std::printf("info currmove %s currmovenumber %d\n", text, number);
  std::fflush(stdout);
}

void print_text(const char* line) {
  std::fputs(line, stdout);
  std::fflush(stdout);
}

void print_line_cut(int kept) {
  std::printf("info string input line longer than %d characters: the rest was dropped\n", kept);
  std::fflush(stdout);
}

void print_error_text(const char* line) {
  std::fputs(line, stderr);
  std::fflush(stderr);
}

void print_board() {
  static const char letters[] = "  PpNnBbBbRrQqKk";
  const char* rule = " +---+---+---+---+---+---+---+---+\n";
  std::fputs(rule, stdout);
  for (int rank = 7; rank >= 0; --rank) {
    for (int file = 0; file < 8; ++file) {
      const int code = board.squares[make_square(file, rank)];
      std::printf(" | %c", code >= 2 && code < 16 ? letters[code] : ' ');
    }
    std::printf(" | %d\n%s", rank + 1, rule);
  }
  std::printf("   a   b   c   d   e   f   g   h\n\n");
  char fen[128];
  position_to_fen(fen, sizeof fen);
  std::printf("Fen: %s\nKey: %016" PRIX64 "\n", fen, cur_state->hash_key);
  std::fflush(stdout);
}

static void print_term(const char* name, const EvalTerm& t, bool by_side) {
  auto cell = [](PackedScore s) { std::printf(" %5d %5d |", mg_of(s), eg_of(s)); };
  std::printf(" %-12s |", name);
  if (by_side) {
    cell(t.side[WHITE]);
    cell(t.side[BLACK]);
  } else {
    std::printf("  ----  ---- |  ----  ---- |");
  }
  std::printf(" %5d %5d\n", mg_of(t.total), eg_of(t.total));
}

void print_evaluation() {
  EvalTrace t;
  trace_evaluation(t);
  const char* rule = " -------------+-------------+-------------+------------\n";
  std::printf("     Term     |    White    |    Black    |    Total\n");
  std::printf("              |    MG    EG |    MG    EG |    MG    EG\n%s", rule);
  print_term("Squares", t.pst, true);
  print_term("Pawns", t.pawns, true);
  print_term("Pieces", t.pieces, true);
  print_term("King safety", t.king_safety, true);
  print_term("Passed pawns", t.passers, true);
  print_term("Threats", t.threats, true);
  std::fputs(rule, stdout);
  print_term("Positional", EvalTerm{{0, 0}, t.positional}, false);
  std::printf("\nPhase %d of %d: positional %d\n", t.phase, t.unusual_material ? 24 : 32, t.blended);
  if (t.unusual_material)
    std::printf("Material (plain piece values, material outside the table) %d\n", t.material);
  else
    std::printf("Material %d\nScale: white %d, black %d (of 15)\n", t.material, t.scale[WHITE], t.scale[BLACK]);
  std::printf("Evaluation: %d (white's view), %d for %s to move\n", t.white_score, t.static_score,
              cur_state->side_to_move == WHITE ? "white" : "black");
  std::fflush(stdout);
}
