// "bench": a fixed set of positions searched to a fixed depth. The node
// count is a signature of the search: any change of behaviour changes it.
#include "uci/bench.h"

#include <cinttypes>
#include <cstdio>

#include "board/board.h"
#include "board/castling.h"
#include "platform/clock.h"
#include "search/control.h"
#include "uci/output.h"
#include "uci/position.h"
#include "uci/uci.h"

static const char* const BENCH_POSITIONS[] = {
    // Openings and middlegames.
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "r1bq1rk1/ppp1bppp/2n2n2/3pp3/2PP4/2N1PN2/PP2BPPP/R1BQK2R w KQ - 0 7",
    "r2q1rk1/pp2bppp/2n1pn2/2pp4/3P1B2/2P1PN2/PP1NBPPP/R2QK2R w KQ - 0 9",
    "r1bqr1k1/pp1n1pbp/2pp1np1/4p3/2PPP3/2N1BP2/PP1QN1PP/R3KB1R w KQ - 2 10",
    "2rq1rk1/pp1bppbp/3p1np1/4n3/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 7 12",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1b2rk1/2q1bppp/p2p1n2/np2p3/3PP3/5N1P/PPBN1PP1/R1BQR1K1 w - - 1 13",
    "2r2rk1/1bqnbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 2 13",
    "r3r1k1/pp3pbp/1qp1b1p1/2B5/2BP4/Q1n2N2/P4PPP/3R1K1R w - - 0 17",
    "3r1rk1/p4ppp/1pq1pn2/2bp4/2P5/1P2PN2/PBQ2PPP/3R1RK1 w - - 0 17",
    "r1q2rk1/2p1bppp/2Pp4/p6b/Q1PNp3/4B3/PP1R1PPP/2K4R w - - 2 18",
    // Tactics.
    "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1",
    "r1bq2rk/pp3pbp/2p1p1pQ/7P/3P4/2PB1N2/PP3PPR/2KR4 w - - 0 1",
    "5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - - 0 1",
    "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10",
    "6k1/5pp1/7p/8/8/7P/5PP1/3R2K1 w - - 0 1",
    "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - 0 1",
    // Endgames.
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
    "8/2k5/8/8/3KP3/8/8/8 w - - 0 1",
    "8/5pk1/6p1/7p/7P/6P1/5PK1/8 w - - 0 1",
    "8/8/1p1k4/5ppp/PPK1p3/6P1/5PP1/8 b - - 0 1",
    "4k3/8/8/8/8/8/8/R3K3 w Q - 0 1",
    "8/8/4k3/8/2K5/8/3Q4/8 w - - 0 1",
    "6k1/8/8/8/8/8/1R6/4K2r w - - 0 1",
    "8/3k4/8/8/3P4/8/3K4/5b2 w - - 0 1",
    "8/pp3kpp/2p5/8/8/2P5/PP3KPP/8 w - - 0 1",
    "8/8/3p4/1Pp5/2P3k1/8/6K1/8 w - - 0 1",
};

uint64_t run_bench() {
  // The signature is a count of standard chess, whatever UCI_Chess960 says.
  const int saved_chess960 = chess960_mode;
  chess960_mode = 0;
  new_game(1);
  // As an idle engine would have done before the first search.
  prefault_tables();
  // Nothing read from the input may cut a search short.
  output_enabled = 0;
  uint64_t nodes = 0;
  int64_t time_spent = 0;
  for (const char* fen : BENCH_POSITIONS) {
    if (!setup_position(fen)) continue;
    // One process and one line, to a fixed depth, the clock out of reach:
    // the node count must not depend on timing.
    SearchLimits limits;
    limits.infinite = 0;
    limits.move_time = 100000000;
    limits.move_time_given = 1;
    limits.depth = BENCH_DEPTH;
    limits.read_input = 0;
    limits.one_process = 1;
    limits.fresh_timing = 1;
    start_search(limits);
    time_spent += now_ms() - search_state.start;
    nodes += node_count;
  }
  new_game(0);
  chess960_mode = saved_chess960;
  const uint64_t nps = time_spent > 0 ? nodes * 1000 / uint64_t(time_spent) : 0;
  std::printf("Nodes searched: %" PRIu64 "\nNodes/second: %" PRIu64 "\n", nodes, nps);
  std::fflush(stdout);
  return nodes;
}
