// Root moves, the passes over them, and the iterative-deepening driver.
#include "search/root.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/roles.h"
#include "base/shared_area.h"
#include "board/history.h"
#include "board/legal.h"
#include "board/makemove.h"
#include "board/movetest.h"
#include "board/picker.h"
#include "eval/evaluate.h"
#include "platform/atomic.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "search/control.h"
#include "search/node.h"
#include "search/search.h"
#include "search/timeman.h"
#include "search/tt.h"

// Carries a search from the root position to an answer: the driver snapshots the position, lists
// the root moves and sets the abort point, then repeats passes two half plies deeper each time.
// The globals below hand scores, order and timing from pass to pass, and some of them to the next
// search. An abort can jump out of any ply, so the snapshot restores board, stack and keys while
// the best move found so far survives. Both move lists end with a zero move.
int root_move_count = 0;
RootMove root_moves[MAX_ROOT_MOVES + 1];
ScoredMove multipv_moves[MAX_MULTIPV_MOVES + 1];

Move root_best_move = 0;
int root_best_score = 0;
int previous_score = -MATE_VALUE;
// The starting value of 128 keeps the instant answer from firing, since that needs a stored depth
// of at least last_depth - 8, here 120.
int last_depth = 128;
int last_exact_score = 0;
int last_root_score = 0;
// Zero means the speed has not been measured, which also rules out an instant answer.
int64_t nodes_per_ms = 0;
int instant_count = 0;
int root_has_no_move = 0;
int current_depth = 0;

// The singular test of the first root move, for the PV hash store.
static int root_excluded_value = 0, root_excluded_depth = 0;
// The time the instant-answer test credited to this search (0 if none).
static int instant_time = 0;

// The root position as the search found it; an abort restores it.
static Board saved_board;
static PlyState saved_root;
static int32_t saved_key_count;
// The keys too: a cutoff jump back into a split node packs the key history
// to the snapshot's last keys, so an abort after one would find it shifted.
static uint64_t saved_keys[KEY_HISTORY_SIZE];

static void save_root() {
  saved_board = board;
  saved_root = ply_stack[0];
  saved_key_count = key_count;
  // Entries 0 to key_count are in use, hence the extra one.
  std::memcpy(saved_keys, key_history, sizeof(uint64_t) * size_t(key_count + 1));
}

static void restore_root() {
  board = saved_board;
  ply_stack[0] = saved_root;
  cur_state = ply_stack;
  // The count is restored before the copy because it sets the size of the copy.
  key_count = saved_key_count;
  std::memcpy(key_history, saved_keys, sizeof(uint64_t) * size_t(key_count + 1));
}

// Zeroes every record after the root. Only records the search wrote since the
// last clear can be non-zero, and each of those has a hash key (make_move, the
// null move, a split-point copy) or killers (the killers a split point hands
// on): zeroing just those leaves the stack as a full clear would, without
// writing 200 KB for every root move.
static void clear_plies() {
  for (int i = 1; i < MAX_PLY; i++) {
    PlyState& r = ply_stack[i];
    if (r.hash_key | r.killers[0] | r.killers[1]) std::memset(&r, 0, sizeof r);
  }
}

// The move goes back to where our previous move came from, onto an empty
// square: with a positive score this only offers the opponent a repetition.
static bool reverses_own_last_move(Move m) {
  const Move own = search_state.limits.own_last_move;
  // If our last move went from g1 to f3, this matches f3 to g1 while g1 is empty.
  return move_from(m) == move_to(own) && move_to(m) == move_from(own) && board.squares[move_to(m)] == 0 &&
         move_flag(m) == 0;
}

// The currmove line the polls print once the search has run a while.
static void note_current_move(Move m, int number) {
  search_state.pending_move = m;
  search_state.pending_number = number;
}

static int elapsed_ms() { return int(now_ms() - search_state.start); }

// Builds the list that the passes search: legal moves in picker order, limited to the requested
// ones if any were given, with the table's move in front. The PV entry overrides the main table
// only when it is deeper.
template <int Us> void prepare_root_moves() {
  evaluate();
  Move hash_move = 0;
  int low_depth = 0;
  if (const HashEntry* e = hash_find()) hash_move = e->move, low_depth = e->low_depth;
  if (const PvHashEntry* p = pv_hash_find(); p != nullptr && p->depth > low_depth) hash_move = p->move;

  PlyState* const st = cur_state;
  st->picker_flags = 0;
  if (in_check<Us>()) {
    st->picker_stage = PICK_EVASIONS_START;
  } else {
    st->picker_stage = PICK_ORDINARY;
    load_counter_moves();
  }

  Move list[MAX_ROOT_MOVES];
  int n = 0;
  for (Move m; (m = next_move<Us>()) != 0;) {
    if (!is_legal<Us>(m)) continue;
    const SearchLimits& limits = search_state.limits;
    if (limits.search_moves_given && std::find(limits.search_moves, limits.search_moves + limits.search_moves_count,
                                               m) == limits.search_moves + limits.search_moves_count)
      continue;
    // Moves beyond the array's capacity are dropped, which leaves room for the terminator written
    // below.
    if (n < MAX_ROOT_MOVES) list[n++] = m;
  }
  if (hash_move != 0) {
    Move* found = std::find(list, list + n, hash_move);
    // Rotating keeps the order of the others: A B H becomes H A B. A table move missing from the
    // list is ignored.
    if (found != list + n) std::rotate(list, found, found + 1);
  }
  for (int i = 0; i < n && i < MOVE_LIST_SIZE - 1; i++) st->move_list[i] = ScoredMove(list[i]);
  // The copy in the ply record is cut to its capacity and always ends with a zero.
  st->move_list[std::min(n, MOVE_LIST_SIZE - 1)] = 0;
  for (int i = 0; i < n; i++) root_moves[i] = RootMove{list[i], 0, {0, 0}};
  root_moves[n] = RootMove{0, 0, {0, 0}};
  root_move_count = n;
}

// One pass over the root moves within alpha and beta. It sets root_best_move and root_best_score
// as soon as a move improves, so an abort halfway loses nothing, and it leaves sort keys for the
// next pass and flags describing how settled the choice is.
template <int Us> int root_search(int alpha, int beta, int depth) {
  constexpr int Them = Us ^ 1;
  const int64_t start_nodes = int64_t(node_count / 1024);
  const int entry_alpha = alpha;
  depth = std::max(depth, 2);
  if (root_moves[0].move == 0) return 0;
  search_hooks.iteration_started(depth / 2);

  // Largest key first, ties in their present order (insertion sort: no allocation).
  for (int i = 1; i < root_move_count; i++) {
    // A move that improved at position c was given key c + 3, while the first move holds 2. If the
    // third and then the fifth move improved, their keys are 6 and 8, so the next pass starts with
    // the fifth, then the third, then the former first.
    const RootMove r = root_moves[i];
    int j = i;
    for (; j > 0 && root_moves[j - 1].order < r.order; j--) root_moves[j] = root_moves[j - 1];
    root_moves[j] = r;
  }
  // The keys are consumed by the sort and cleared, so those set below describe this pass alone.
  for (int i = 0; i < root_move_count; i++) root_moves[i].order = 0;
  root_moves[0].order = 2;

  Move best_move = 0;
  evaluate();
  PlyState* const st = cur_state;
  const bool checked = in_check<Us>();
  if (!checked) {
    st->picker_stage = PICK_ORDINARY;
    st->picker_flags = 0;
    // The counter moves are loaded for the reduction below; the moves themselves come from
    // root_moves, not from the picker.
    load_counter_moves();
  }
  const Move first = Move(root_moves[0].move);
  root_excluded_value = root_excluded_depth = 0;
  int count = 0;

  for (int i = 0; root_moves[i].move != 0; i++) {
    const Move m = Move(root_moves[i].move);
    if (!is_legal<Us>(m)) continue;
    count++;
    clear_plies();
    note_current_move(m, count);
    // A fifty-move count of 2 or more means that our last move and the reply were both reversible,
    // so going back can really repeat. The move is still counted as legal.
    if (alpha >= 0 && st->fifty_count >= 2 && reverses_own_last_move(m)) continue;

    int extension = gives_check<Us>(m) ? 2 : passer_extension<Us>(m, depth, 1);
    if (m == first && depth >= PV_SINGULAR_MIN_DEPTH) {
      const int sd = depth - std::min(depth / 2, SINGULAR_MAX_REDUCTION);
      if (previous_score > alpha) {
        // With a previous score of 60 at depth 20, and the caps aside, the bounds are 50 and 40.
        // If no other move reaches 50 the extension is at least 1, and if none reaches 40 it is 2.
        // The exclusion searches overwrite this ply's picker and list, which is harmless to the
        // loop because it reads root_moves.
        const int m1 = previous_score - std::min(depth / 2, PV_SINGULAR_MARGIN1_CAP);
        int v = checked ? exclusion_evasion_search<Us>(m1, sd, first) : exclusion_search<Us>(m1, sd, first);
        if (v < m1) {
          extension = std::max(extension, 1);
          search_state.iteration.easy_move = 1;
          root_excluded_depth = sd;
          // The best that the other moves can score, as the test just showed: one below the bound
          // they missed.
          root_excluded_value = m1 - 1;
          const int m2 = previous_score - std::min(depth, PV_SINGULAR_MARGIN2_CAP);
          v = checked ? exclusion_evasion_search<Us>(m2, sd, first) : exclusion_search<Us>(m2, sd, first);
          if (v < m2) {
            extension = std::max(extension, 2);
            search_state.iteration.easy_move = 2;
            root_excluded_value = m2 - 1;
          }
        }
      }
    }

    const int full = depth + extension - 2;
    int reduced = full;
    // An en passant capture also lands on an empty square, so the flag has to be tested as well.
    const bool quiet = board.squares[move_to(m)] == 0 && move_flag(m) <= move_flag(MOVE_CASTLE);
    if (quiet && count >= 4 && depth >= LMR_MIN_DEPTH) {
      // This is the floor of log2, less one: the 20th move gives 4 - 1 = 3. __builtin_clz is
      // undefined for zero, which the count test rules out.
      int r = 31 - __builtin_clz(unsigned(count)) - 1;
      if (m == st->counter_moves[0] || m == st->counter_moves[1]) r = std::max(r - 1, 0);
      reduced = std::max(full - r, LMR_MIN_DEPTH_FLOOR);
    }

    int v;
    make_move<Us>(m);
    if (reduced > 1 && m != first) {
      v = -scout_search<Them>(-alpha, reduced, child_flags(extension));
      if (v > alpha) {
        root_moves[i + 1].order = 1;
        search_state.iteration.best_stable = 0;
        // The new move becomes the answer before its full search, so an abort during that long
        // search already plays it. If the search does not confirm it, the old answer returns.
        const Move previous_best = root_best_move;
        root_best_move = m;
        v = -pv_search<Them>(-beta, -alpha, full, uint32_t(extension) << 16);
        if (v <= alpha) root_best_move = previous_best;
      }
    } else {
      v = -pv_search<Them>(-beta, -alpha, reduced, uint32_t(extension) << 16);
    }
    unmake_move<Us>(m);

    if (v > alpha) {
      if (m != first) {
        search_state.iteration.best_changed = 1;
        // Later improvements get larger keys and so sort ahead of earlier ones in the next pass.
        root_moves[i].order = count + 3;
      }
      root_best_move = m;
      root_best_score = v;
      search_state.iteration.failing_low = 0;
      hash_store_lower(m, v, depth);
      if (depth >= 14 || stdin_is_console) search_hooks.pv_line(depth / 2, entry_alpha, beta, v);
      alpha = v;
      best_move = m;
      // A fail-high leaves the remaining moves unsearched, so only the lower bound has been
      // stored.
      if (v >= beta) return v;
    } else if (m == first) {
      // The move expected to be best fell to alpha or below, so the choice is no longer considered
      // easy.
      search_state.iteration.failing_low = 1;
      search_state.iteration.easy_move = 0;
      if (depth >= 14 || stdin_is_console) search_hooks.pv_line(depth / 2, entry_alpha, beta, v);
    }
  }

  if (count == 0 && !checked) {
    hash_store_upper(0, DEPTH_ANY);
    hash_store_lower(0, 0, DEPTH_ANY);
    pv_hash_store(0, 0, DEPTH_ANY, 0, 0, 0);
    return 0;
  }
  // When only some moves were searched, an untried one might score higher, so neither an upper
  // bound nor an exact PV entry may be stored. A lower bound still holds, because the move that
  // reached it exists in the full position.
  if (!search_state.limits.search_moves_given) hash_store_upper(alpha, depth);
  if (alpha > entry_alpha) {
    hash_store_lower(best_move, alpha, depth);
    if (!search_state.limits.search_moves_given) {
      const bool singular = best_move == first;
      const int nodes = is_main ? int(int64_t(node_count / 1024) - start_nodes) : 0;
      pv_hash_store(best_move, alpha, depth, singular ? root_excluded_value : 0, singular ? root_excluded_depth : 0,
                    nodes);
    }
  }
  return alpha;
}

// Sorts entry i into places 0..i by score, largest first (stable).
static void sort_into_place(int i) {
  // The strict comparison leaves equal scores in their present order. Placing 40 after 50 and 30
  // gives 50, 40, 30.
  const ScoredMove entry = multipv_moves[i];
  while (i > 0 && scored_score(multipv_moves[i - 1]) < scored_score(entry)) {
    multipv_moves[i] = multipv_moves[i - 1];
    i--;
  }
  multipv_moves[i] = entry;
}

// Only the low 16 bits of the score survive the shift, so scores must fit a signed 16-bit value.
static ScoredMove with_score(Move m, int v) { return ScoredMove(uint32_t(m) | (uint32_t(v) << 16)); }

// The first moves, one for each requested line, get exact scores from a full window. The others
// only have to show that they beat the worst of those lines, so most can be refuted by a cheap
// scout.
template <int Us> int multipv_root_search(int depth) {
  constexpr int Them = Us ^ 1;
  search_hooks.iteration_started(depth / 2);
  const int lines = std::min(search_state.multipv, MAX_MULTIPV_MOVES);
  int worst = MATE_VALUE;
  int i = 0;
  for (; i < lines && multipv_moves[i] != 0; i++) {
    const Move m = scored_move(multipv_moves[i]);
    note_current_move(m, i + 1);
    const int e = passer_extension<Us>(m, depth, 1);
    make_move<Us>(m);
    const int v = -pv_search<Them>(-MATE_VALUE, MATE_VALUE, depth + e - 2, uint32_t(e) << 16);
    unmake_move<Us>(m);
    multipv_moves[i] = with_score(m, v);
    worst = std::min(worst, v);
    sort_into_place(i);
    root_best_move = scored_move(multipv_moves[0]);
    // The best score is also kept in the root's static_score, which the function returns at the
    // end.
    root_best_score = cur_state->static_score = scored_score(multipv_moves[0]);
    search_hooks.multipv_lines(depth / 2, i);
  }
  for (; multipv_moves[i] != 0; i++) {
    const Move m = scored_move(multipv_moves[i]);
    note_current_move(m, i + 1);
    const int e = passer_extension<Us>(m, depth, 1);
    make_move<Us>(m);
    int v = -scout_search<Them>(-worst, depth + e - 2, child_flags(e));
    // A move that beats the worst line needs an exact score to be ranked, so it is searched again
    // with no upper limit short of mate. For the others the stored score is only a bound.
    if (v > worst) v = -pv_search<Them>(-MATE_VALUE, -worst, depth + e - 2, uint32_t(e) << 16);
    unmake_move<Us>(m);
    multipv_moves[i] = with_score(m, v);
    if (v > worst) {
      const ScoredMove entry = multipv_moves[i];
      // Makes room at the last line's place by moving the entries from there to i - 1 down by one,
      // over slot i. With 3 lines and i = 6, four entries move from 2..5 to 3..6.
      std::memmove(multipv_moves + lines, multipv_moves + lines - 1, sizeof(ScoredMove) * size_t(i - (lines - 1)));
      multipv_moves[lines - 1] = entry;
      sort_into_place(lines - 1);
      root_best_move = scored_move(multipv_moves[0]);
      root_best_score = cur_state->static_score = scored_score(multipv_moves[0]);
      // Taken after the sort, since the entry now in the last place may be a different one.
      worst = scored_score(multipv_moves[lines - 1]);
      search_hooks.multipv_lines(depth / 2, i);
    }
  }
  return cur_state->static_score;
}

// Would the move hand the opponent a draw (fifty moves or a repetition)?
template <int Us> static bool move_allows_draw(Move m) {
  make_move<Us>(m);
  const bool draw = cur_state->fifty_count >= 100 || is_repetition();
  unmake_move<Us>(m);
  return draw;
}

// Looks the root up in the PV hash table. Returns 1 when the stored result
// answers the search at once; otherwise sets the first depth of the loop.
template <int Us> static int pv_hash_answer(int* start_depth) {
  instant_time = 0;
  const Move first = Move(root_moves[0].move);
  const PvHashEntry* p = pv_hash_find();
  // The entry is used only if its move heads the root list and can be played here.
  if (p == nullptr || p->move == 0 || p->move != first || p->depth == 0 || !is_pseudo_legal<Us>(p->move)) {
    search_state.last_iteration_time = 0;
    return 0;
  }
  // The loop resumes one step beyond the stored depth, rounded to an even number: a depth of 12
  // starts at 14 and one of 11 at 12.
  const int pd = p->depth, pv = p->value;
  root_best_score = previous_score = pv;
  if (search_options.pv_hash) search_hooks.pv_line(pd / 2, -MATE_VALUE, MATE_VALUE, pv);
  *start_depth = (pd + 2) & ~1;

  // An instant answer needs an entry nearly as deep as the last search, scores that have not
  // dropped below the last exact one, and a measured time and speed.
  if (!(pd >= last_depth - 8 && last_root_score >= last_exact_score && pv >= last_exact_score &&
        search_state.last_iteration_time > 0 && nodes_per_ms > 0)) {
    search_state.last_iteration_time = 0;
    return 0;
  }
  int64_t budget = search_state.soft_time;
  // A reply far better than its rivals needs less proof. A soft time of 10000 shrinks to 3000 when
  // the others trail by more than 10, then to 600 when they trail by more than 20.
  if (p->excluded_depth >= pd - std::min(pd / 2, SINGULAR_MAX_REDUCTION) && p->excluded_value < pv - 10) {
    search_state.last_iteration.easy_move = 1;
    search_state.last_iteration.best_stable = 1;
    budget = budget * 30 / 100;
    if (p->excluded_value < pv - 20) {
      search_state.last_iteration.easy_move = 2;
      budget = budget * 20 / 100;
    }
  }
  // Estimates how long the stored result took to find. Nodes are stored in units of 1024, so 2000
  // units at 1000 nodes per ms make 2048 ms; the clamp keeps this within the last iteration's
  // time.
  int64_t t = int64_t(p->nodes) * 1024 / nodes_per_ms;
  t = std::clamp<int64_t>(t, 0, search_state.last_iteration_time);
  search_state.last_iteration_time = int(t);
  const bool passes = t >= budget && !search_state.unlimited;
  instant_count++;
  if (t > 0 && instant_count > 2) {
    // At most two answers in a row; the next search measures the speed again.
    nodes_per_ms = 0;
    search_state.last_iteration_time = 0;
    return 0;
  }
  if (t == 0) instant_count = 0;
  // Even when the search goes on, the credited time serves as a minimum in
  // finish_iteration_timing.
  instant_time = int(t);
  if (!passes) return 0;
  // The table knows nothing of the moves played before this position, so a winning score does not
  // excuse stepping back into a repetition.
  if (pv > 0 && cur_state->fifty_count >= 2 && reverses_own_last_move(first)) return 0;
  if (move_allows_draw<Us>(first)) return 0;
  last_depth = pd;
  last_exact_score = last_root_score = pv;
  return 1;
}

static void finish_iteration_timing() {
  search_state.last_iteration_time = std::max(instant_time, elapsed_ms());
  instant_count = 0;
  // The divisor is at least 1 because a short iteration can measure 0 ms.
  nodes_per_ms = int64_t(node_count) / std::max(search_state.last_iteration_time, 1);
}

// The depth loop. Returns 1 when it ran out of depth, 0 when it answered
// without searching further.
template <int Us> static int search_root_position() {
  // A single legal move needs no thought: a search at depth 4 supplies a score to report. Setting
  // last_depth to 128 then keeps the next search from answering instantly on the strength of it.
  if (!search_state.unlimited && root_moves[1].move == 0) {
    const int v = root_search<Us>(-MATE_VALUE, MATE_VALUE, 4);
    search_hooks.pv_line(6, -MATE_VALUE, MATE_VALUE, v);
    last_depth = 128;
    return 0;
  }
  previous_score = -MATE_VALUE;
  search_state.iteration = IterationFlags{};
  search_state.last_iteration = IterationFlags{};
  int start = 2;
  instant_time = 0;
  if (search_state.multipv == 1) {
    if (pv_hash_answer<Us>(&start)) return 0;
  } else {
    search_state.last_iteration_time = 0;
  }

  for (current_depth = start; current_depth < search_state.depth_limit; current_depth += 2) {
    clear_plies();
    search_state.iteration.best_stable = 1;
    search_state.iteration.failing_low = 0;
    search_state.iteration.best_changed = 0;
    search_state.iteration.easy_move = 0;
    int v;
    if (search_state.multipv > 1) {
      v = multipv_root_search<Us>(current_depth);
    } else if (current_depth < 14 || !search_options.aspiration) {
      // Shallow scores still swing too much for a narrow window, so the whole range is searched.
      v = root_search<Us>(-MATE_VALUE, MATE_VALUE, current_depth);
      last_root_score = last_exact_score = v;
    } else {
      // With a previous score of 30 the window is 22 to 38. A first fail-low moves alpha to 14 and
      // a second to -2, as delta doubles from 8 to 16 to 32. After six failures delta reaches 512
      // and the full window takes over.
      int delta = 8, a = previous_score - 8, b = previous_score + 8;
      bool inside = false;
      while (delta < 512) {
        v = root_search<Us>(a, b, current_depth);
        if (v <= a) {
          a -= delta;
          search_state.iteration.failing_low = 1;
          last_root_score = v;
          delta *= 2;
        } else if (v >= b) {
          // A fail-high still names a good move, so it is treated as a finished pass: timing is
          // recorded, the limits are polled, and the next attempt goes one step deeper with a
          // raised beta. A fail-low repeats the same depth.
          search_state.iteration.best_stable = 1;
          search_state.iteration.failing_low = 0;
          search_state.iteration.best_changed = 0;
          search_state.iteration.easy_move = std::max(search_state.iteration.easy_move, 1);
          b += delta;
          delta *= 2;
          last_depth = current_depth;
          finish_iteration_timing();
          if (current_depth + 2 < search_state.depth_limit) current_depth += 2;
          poll_at_root();
          clear_plies();
          last_root_score = v;
        } else {
          last_exact_score = last_root_score = v;
          inside = true;
          break;
        }
        search_state.last_iteration = search_state.iteration;
      }
      if (!inside) {
        v = root_search<Us>(-MATE_VALUE, MATE_VALUE, current_depth);
        last_root_score = last_exact_score = v;
      }
    }
    last_depth = current_depth;
    // Must be computed before previous_score is overwritten below: a fall from 40 to -11 counts as
    // a drop, a fall to -10 does not.
    search_state.iteration.score_dropped = v < previous_score - 50;
    search_state.last_iteration = search_state.iteration;
    finish_iteration_timing();
    previous_score = v;
    // "go mate n": a mate for us in at most n moves ends the search.
    if (search_state.limits.mate > 0 && v >= MATE_VALUE - (2 * search_state.limits.mate - 1)) return 0;
    poll_at_root();
  }
  return 1;
}

static void end_search() {
  search_state.running = 0;
  if (shared_area != nullptr) atomic_exchange(&own_slot().state, 0u);
}

template <int Us> int iterative_deepening() {
  // Entries touched from now on carry the new date, which sets them apart from those left by
  // earlier searches.
  hash_date++;
  mark_hash_tables_used();  // any process may write them during the search
  reset_search_polls();
  node_count = 0;
  if (is_main && shared_area != nullptr) shared_area->total_nodes = 0;
  // The root record moves to the bottom of the stack, so clear_plies and the restore can rely on
  // index 0 being the root.
  ply_stack[0] = *cur_state;
  cur_state = ply_stack;
  evaluate();
  // Saved after the evaluation, so a restored root has its evaluation too.
  save_root();
  prepare_root_moves<Us>();
  if (search_state.multipv > 1) {
    // The loop includes index root_move_count in order to copy the terminator.
    for (int i = 0; i <= root_move_count; i++) multipv_moves[i] = ScoredMove(root_moves[i].move);
  }
  // Provides a legal answer even if the search is aborted before any move has a score.
  root_best_move = Move(root_moves[0].move);
  root_has_no_move = root_best_move == 0;
  if (root_has_no_move) {
    root_best_score = in_check<Us>() ? -MATE_VALUE : 0;
    end_search();
    search_hooks.best_move();
    return 0;
  }

  // Written between saving the context and a possible jump back to it; volatile keeps the value
  // reliable after such a jump.
  volatile int ran_out = 0;
  if (save_context(search_state.abort_point) == 0) {
    ran_out = search_root_position<Us>();
  } else {
    // Reached when an abort jumps back from inside the tree, with moves still made on the board.
    // The best move is not part of the snapshot, so it is kept and answered below.
    restore_root();
    ran_out = 0;
  }
  end_search();
  // An infinite or ponder search that ran out of depth keeps its answer
  // until "stop" or "ponderhit"; one with a node limit answers.
  if (ran_out && search_state.unlimited && search_state.depth_limit == NO_DEPTH_LIMIT && search_state.limits.nodes == 0)
    search_state.answer_withheld = 1;
  else
    search_hooks.best_move();
  return ran_out;
}

void reset_search_state() {
  reset_time_state();
  search_state.stop = 0;
  search_state.running = 0;
  search_state.answer_withheld = 0;
  search_state.limits.nodes = 0;
  search_state.limits.mate = 0;
  search_state.limits.search_moves_given = 0;
  search_state.limits.search_moves_count = 0;
  root_best_move = 0;
  root_best_score = 0;
  root_has_no_move = 0;
  last_exact_score = last_root_score = 0;
  nodes_per_ms = 0;
  instant_count = 0;
  // The same value that blocks an instant answer at startup, so results from before the reset
  // cannot trigger one.
  last_depth = 128;
  root_moves[0] = RootMove{0, 0, {0, 0}};
  // The second entry is cleared as well, because the single-reply test reads it.
  root_moves[1] = RootMove{0, 0, {0, 0}};
  root_move_count = 0;
}

template void prepare_root_moves<WHITE>();
template void prepare_root_moves<BLACK>();
template int root_search<WHITE>(int, int, int);
template int root_search<BLACK>(int, int, int);
template int multipv_root_search<WHITE>(int);
template int multipv_root_search<BLACK>(int);
template int iterative_deepening<WHITE>();
template int iterative_deepening<BLACK>();
