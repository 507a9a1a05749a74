// Throughput of make_move + unmake_move over fixed positions and moves, and
// of the slider lookups they lean on.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "base/roles.h"
#include "board/board.h"
#include "board/makemove.h"
#include "board/position.h"
#include "board/tables.h"
#include "main/startup.h"
#include "platform/shm.h"

namespace {

struct BenchPosition {
  const char* name;
  const char* fen;
  const char* moves;  // coordinate moves, blank-separated
};

// A quiet opening, a middlegame with every move kind nearby, an endgame
// with promotions and en passant.
const BenchPosition positions[] = {
    {"start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
     "e2e4 d2d4 g1f3 b1c3 c2c4 g2g3 e2e3 f2f4 a2a3 h2h4 b2b3 g1h3 b1a3 f2f3"},
    {"middlegame", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
     "e1g1 e1c1 e5f7 e5d7 e5g6 f3h3 f3f6 d5e6 d2h6 e2a6 c3b5 a2a3 g2h3 g2g4 a1b1 e5c6"},
    {"endgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "e2e4 g2g4 b4f4 b4b1 a5a4 a5a6 b5b6 e2e3 g2g3 b4c4"},
    {"promotions", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1",
     "b7b8q b7b8n b7a8q b7c8q b7a8r c7b8q c7b8n f1g3 f1e3 h1g3 e2d1 e2e3"},
};

// The guard makes repeated calls free, because every benchmark here calls this and the library may
// run a benchmark function several times while it settles on an iteration count.
void setup_tables() {
  static bool done = false;
  if (done) return;
  done = true;
  is_child = 0;
  is_main = 1;
  // owner_id has to be set before init_subsystems, since it is part of every shared object name,
  // including the names removed below.
  owner_id = own_pid = int(getpid());
  init_subsystems();
  for (const char* kind : {"MAGIC", "MATERIAL"}) {  // the mappings stay; only the names go
    char name[64];
    shm_name(name, sizeof name, kind, owner_id);
    shm_remove(name);
  }
}

// Text to Move on the current board: castling, en passant and promotions
// are told from the board.
Move parse(const char* text) {
  // Files and ranks count from 0, so "e2e4" gives from = 4 + 8 * 1 = 12 and to = 4 + 8 * 3 = 28.
  const int from = (text[0] - 'a') + 8 * (text[1] - '1');
  const int to = (text[2] - 'a') + 8 * (text[3] - '1');
  const int piece = board.squares[from];
  Move flag = 0;
  // A king crosses two files only when it castles: e1g1 goes from 4 to 6, e1c1 from 4 to 2. Codes
  // from WHITE_KING up cover both kings.
  if (piece >= WHITE_KING && (from - to == 2 || to - from == 2)) flag = MOVE_CASTLE;
  // A legal pawn move that changes file onto an empty square is an en passant capture. Straight
  // pushes keep their file and stay plain.
  if (piece < WHITE_KNIGHT && (from & 7) != (to & 7) && board.squares[to] == 0) flag = MOVE_EP;
  // A move without a promotion letter has a blank or the terminating zero here, so the fifth
  // character is readable even for the last move of a list.
  switch (text[4]) {
    case 'q': flag = MOVE_PROMO_Q; break;
    case 'r': flag = MOVE_PROMO_R; break;
    case 'n': flag = MOVE_PROMO_N; break;
    // Bishops have separate codes by square colour, so the promotion square picks the flag: b8 has
    // file 1 and rank 7, an even sum, hence a dark bishop.
    case 'b': flag = is_light_square(to) ? MOVE_PROMO_LB : MOVE_PROMO_DB; break;
    default: break;
  }
  return make_move_code(from, to, flag);
}

// Every move is parsed against the same board, so a list holds alternatives from one position, not
// a line of play.
std::vector<Move> parse_list(const char* list) {
  std::vector<Move> out;
  for (const char* p = list; *p;) {
    while (*p == ' ') ++p;
    // Trailing blanks end here instead of passing an empty string to parse.
    if (!*p) break;
    out.push_back(parse(p));
    while (*p && *p != ' ') ++p;
  }
  return out;
}

void BM_MakeUnmake(benchmark::State& state) {
  setup_tables();
  const BenchPosition& pos = positions[state.range(0)];
  set_position(pos.fen);
  const std::vector<Move> moves = parse_list(pos.moves);
  // Read once before the loop: each unmake restores the position, so the side to move is the same
  // for every listed move.
  const int us = cur_state->side_to_move;
  for (auto _ : state) {
    for (Move m : moves) {
      if (us == WHITE) {
        make_move_white(m);
        unmake_move_white(m);
      } else {
        make_move_black(m);
        unmake_move_black(m);
      }
    }
    benchmark::DoNotOptimize(ply_stack[1].hash_key);
  }
  // One item is a make and unmake pair.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(moves.size()));
  state.SetLabel(pos.name);
}
BENCHMARK(BM_MakeUnmake)->DenseRange(0, 3);

// Two plies deep: every move followed by every listed reply of the other side.
void BM_MakeUnmakeTwoPlies(benchmark::State& state) {
  setup_tables();
  set_position(positions[1].fen);
  const std::vector<Move> moves = parse_list(positions[1].moves);
  std::vector<std::vector<Move>> replies;
  // The replies are parsed with the first move on the board, because parse takes the castling and
  // en passant flags from the squares as they stand then.
  for (Move m : moves) {
    make_move_white(m);
    replies.push_back(parse_list("a6b5 a6e2 b6a4 b6c4 f6e4 f6d5 g7h6 e7d6 e8c8 e8g8 c7c5 b4c3 h3g2 e6d5"));
    unmake_move_white(m);
  }
  int64_t count = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < moves.size(); ++i) {
      make_move_white(moves[i]);
      // The first move may have captured the replying piece: after e2a6 a white bishop stands on
      // a6, so a6b5 and a6e2 are skipped.
      for (Move r : replies[i]) {
        // Only replies whose piece still stands there after the first move.
        if (board.squares[move_from(r)] == 0 || colour_of(board.squares[move_from(r)]) != BLACK) continue;
        // A reply onto a square held by its own side is dropped too. Both tests run inside the
        // timed loop and are part of the measured cost.
        if (board.squares[move_to(r)] && colour_of(board.squares[move_to(r)]) == BLACK) continue;
        make_move_black(r);
        unmake_move_black(r);
        ++count;
      }
      unmake_move_white(moves[i]);
      ++count;
    }
    benchmark::DoNotOptimize(ply_stack[2].hash_key);
  }
  // Pairs of both plies are counted as they run, since the number of skipped replies differs from
  // one first move to the next.
  state.SetItemsProcessed(count);
}
BENCHMARK(BM_MakeUnmakeTwoPlies);

void BM_SliderLookups(benchmark::State& state) {
  setup_tables();
  const Bitboard occ[4] = {0x00FF00000000FF00ULL, 0x0000300C0C300000ULL, 0x91A2C4881224C891ULL, 0xFFFF00000000FFFFULL};
  for (auto _ : state) {
    // Folding every result into one value keeps each lookup needed, so none can be optimized away.
    Bitboard acc = 0;
    for (int s = 0; s < 64; ++s)
      for (Bitboard o : occ) acc ^= bishop_attacks(s, o) ^ rook_attacks(s, o);
    benchmark::DoNotOptimize(acc);
  }
  // 64 squares, 4 occupancies and 2 piece kinds make 512 lookups per iteration.
  state.SetItemsProcessed(int64_t(state.iterations()) * 64 * 4 * 2);
}
BENCHMARK(BM_SliderLookups);

}  // namespace
