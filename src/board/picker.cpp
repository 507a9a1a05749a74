/*
 * Hands out a node's moves one per call, so a caller that stops early skips the later generators.
 * The stage stored in cur_state selects an ordinary, evasion or futility sequence, and each call
 * resumes where the last one stopped. The stages share one move list, in which a consumed segment
 * is overwritten by the next kind of move. The caller sets the starting stage and must leave the
 * list and its cursor alone between calls; 0 means no moves are left.
 */
#include "board/picker.h"

#include "board/movegen.h"
#include "board/movetest.h"
#include "board/history.h"

namespace {

// Takes the largest remaining entry of the segment at list_cursor (the first
// of equal entries); 0 when the segment is exhausted.
inline Move select_best(PlyState* st) {
  ScoredMove* list = st->move_list;
  const uint32_t cur = st->list_cursor;
  if (list[cur] == 0) return 0;
  uint32_t best = cur;
  for (uint32_t i = cur + 1; list[i]; i++)
    if (list[i] > list[best]) best = i;
  const ScoredMove chosen = list[best];
  // The swap keeps returned moves before the cursor and untried ones after it. On the terminator
  // the cursor stays put, so further calls return 0 again.
  list[best] = list[cur];
  list[cur] = chosen;
  st->list_cursor = cur + 1;
  return scored_move(chosen);
}

}  // namespace

// Occupied targets are refused because captures come from the capture stages.
bool is_candidate(Move move) {
  // A Chess960 castling may land on its own rook or king: still a candidate,
  // or the quiet stage, which skips the killers, would never try it.
  return move != 0 && move_flag(move) <= move_flag(MOVE_CASTLE) &&
         (board.squares[move_to(move)] == 0 || move_flag(move) == move_flag(MOVE_CASTLE)) && is_pseudo_legal(move);
}

template <int Us> Move next_move() {
  constexpr int Them = Us ^ 1;
  PlyState* st = cur_state;
  ScoredMove* list = st->move_list;
  Move m;
  switch (st->picker_stage) {
    case PICK_ORDINARY: {
      st->target_mask = board.bitboards[Them];
      const int end = int(gen_captures<Us>(list) - list);
      // Losing captures to the front, the others behind them.
      int p = end - 1, q = 0;
      // Entries below q are known losers, those above p known keepers. A swap brings an untested
      // entry to p, so p stays put. A queen outside pin_xray taking a pawn-guarded pawn risks 975
      // - 90 = 885, over the limit of 90, and goes to the front.
      while (p >= q) {
        if (!see_at_least<Us>(scored_move(list[p]), 0)) {
          const ScoredMove t = list[p];
          list[p] = list[q];
          list[q] = t;
          q++;
        } else {
          p--;
        }
      }
      st->list_start = st->list_cursor = uint32_t(q);
      st->picker_stage = PICK_GOOD_CAPTURES;
      [[fallthrough]];
    }
    case PICK_GOOD_CAPTURES:
      if ((m = select_best(st))) return m;
      st->picker_stage = PICK_KILLER_1;
      [[fallthrough]];
    case PICK_KILLER_1:
      // Advancing the stage before the test means each killer is tried once, returned or not.
      st->picker_stage = PICK_KILLER_2;
      if (is_candidate(st->killers[0])) return st->killers[0];
      [[fallthrough]];
    case PICK_KILLER_2:
      st->picker_stage = PICK_COUNTER_1;
      if (is_candidate(st->killers[1])) return st->killers[1];
      [[fallthrough]];
    case PICK_COUNTER_1:
      st->picker_stage = PICK_COUNTER_2;
      m = st->counter_moves[0];
      if (m != st->killers[0] && m != st->killers[1] && is_candidate(m)) return m;
      [[fallthrough]];
    case PICK_COUNTER_2:
      st->picker_stage = PICK_GEN_QUIET;
      m = st->counter_moves[1];
      if (m != st->killers[0] && m != st->killers[1] && is_candidate(m)) return m;
      [[fallthrough]];
    case PICK_GEN_QUIET:
      // The good captures are used up and may be overwritten; the losing ones below list_start
      // must survive.
      gen_quiet_moves<Us>(list + st->list_start);
      st->list_cursor = st->list_start;
      st->picker_stage = PICK_QUIET;
      [[fallthrough]];
    case PICK_QUIET:
      for (;;) {
        if (st->picker_flags & PICKER_UNSORTED) {
          m = scored_move(list[st->list_cursor]);
          if (m) st->list_cursor++;
        } else {
          m = select_best(st);
        }
        if (!m) break;
        // Earlier stages already offered these four.
        if (m != st->killers[0] && m != st->killers[1] && m != st->counter_moves[0] && m != st->counter_moves[1])
          return m;
      }
      st->picker_stage = PICK_BAD_START;
      [[fallthrough]];
    case PICK_BAD_START:
      // The consumed quiet moves start here, so this 0 ends the losing captures before them.
      list[st->list_start] = 0;
      st->list_cursor = 0;
      st->picker_stage = PICK_BAD_CAPTURES;
      [[fallthrough]];
    case PICK_BAD_CAPTURES: return select_best(st);

    case PICK_EVASIONS_START:
      st->target_mask = ~Bitboard(0);
      gen_evasions<Us>(list);
      score_quiet_moves(list);
      st->list_cursor = 0;
      st->picker_stage = PICK_EVASIONS;
      [[fallthrough]];
    case PICK_EVASIONS: return select_best(st);

    case PICK_FUTILITY_START:
      // target_mask keeps the caller's value here; it also limits gen_checks below.
      gen_captures<Us>(list);
      st->list_cursor = 0;
      st->picker_stage = PICK_FUTILITY_CAPTURES;
      [[fallthrough]];
    case PICK_FUTILITY_CAPTURES:
      if ((m = select_best(st))) return m;
      st->picker_stage = PICK_CHECKS_START;
      [[fallthrough]];
    case PICK_CHECKS_START:
      gen_checks<Us>(list);
      st->list_cursor = 0;
      st->picker_stage = PICK_CHECKS;
      [[fallthrough]];
    case PICK_CHECKS: return select_best(st);

    default: return 0;
  }
}

void score_quiet_moves(ScoredMove* list) {
  const PlyState* st = cur_state;
  for (; *list; list++) {
    const Move m = scored_move(*list);
    // Captures keep the score their generator gave them.
    if (board.squares[move_to(m)] != 0 || move_flag(m) > move_flag(MOVE_CASTLE)) continue;
    uint32_t score;
    // Killers get 0xFF << 16 = 0x00FF0000, below the 1 << 24 step of capture_order.
    if (m == st->killers[0])
      score = 0xFF;
    else if (m == st->killers[1])
      score = 0xFE;
    else
      score = uint32_t(history_score(board.squares[move_from(m)], move_to(m)));
    *list = ScoredMove(uint32_t(*list) | score << 16);
  }
}

template Move next_move<WHITE>();
template Move next_move<BLACK>();
