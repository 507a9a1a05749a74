// "position" and "go": set up the root, read the limits, start the search.
#include "uci/position.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/roles.h"
#include "base/shared_area.h"
#include "board/board.h"
#include "board/castling.h"
#include "board/makemove.h"
#include "board/position.h"
#include "board/tables.h"
#include "eval/evaluate.h"
#include "platform/atomic.h"
#include "platform/clock.h"
#include "search/root.h"
#include "search/timeman.h"
#include "search/tt.h"
#include "uci/output.h"
#include "uci/perft.h"
#include "uci/uci.h"

Move own_last_move = 0;

void move_to_text(Move move, char* buf) {
  const int from = move_from(move);
  int to = move_to(move);
  // Chess960 castling is written as the king taking its own rook.
  if (chess960_mode && move_flag(move) == move_flag(MOVE_CASTLE))
    to = castle_rook_from(rank_of(from) == 0 ? WHITE : BLACK, move);
  buf[0] = char('a' + file_of(from));
  buf[1] = char('1' + rank_of(from));
  buf[2] = char('a' + file_of(to));
  buf[3] = char('1' + rank_of(to));
  int n = 4;
  if (is_promotion(move)) {
    switch (move_flag(move)) {
      case move_flag(MOVE_PROMO_Q): buf[n++] = 'q'; break;
      case move_flag(MOVE_PROMO_R): buf[n++] = 'r'; break;
      case move_flag(MOVE_PROMO_LB):
      case move_flag(MOVE_PROMO_DB): buf[n++] = 'b'; break;
      case move_flag(MOVE_PROMO_N): buf[n++] = 'n'; break;
      default: break;
    }
  }
  buf[n] = 0;
}

Move text_to_move(const char* text) {
  const int from = (text[0] - 'a') + 8 * (text[1] - '1');
  const int to = (text[2] - 'a') + 8 * (text[3] - '1');
  // Outside input: keep the squares on the board whatever the characters.
  Move move = Move(((from & 63) << 6) | (to & 63));
  const int piece = board.squares[from & 63];
  const int diff = (from & 63) - (to & 63);
  if ((piece == WHITE_KING || piece == BLACK_KING) && (diff == 2 || diff == -2)) move |= MOVE_CASTLE;
  if (chess960_mode && (piece == WHITE_KING || piece == BLACK_KING) && board.squares[to & 63] == piece - 4) {
    // The king onto its own castling rook: the castling of that right.
    const int c = colour_of(piece);
    for (int i = c; i < 4; i += 2)
      if (castling_setup.rook_from[i] == (to & 63) && castling_setup.king_from[c] == (from & 63))
        return make_move_code(from & 63, castling.king_to[i], MOVE_CASTLE);
  }
  const int ep = cur_state->ep_target;
  if (ep != 0 && (piece == WHITE_PAWN || piece == BLACK_PAWN) && (to & 63) == ep) move |= MOVE_EP;
  switch (text[3] ? text[4] : 0) {
    case 'q': move |= MOVE_PROMO_Q; break;
    case 'r': move |= MOVE_PROMO_R; break;
    case 'n': move |= MOVE_PROMO_N; break;
    case 'b': move |= is_light_square(to & 63) ? MOVE_PROMO_LB : MOVE_PROMO_DB; break;
    default: break;
  }
  return move;
}

// Geometry of a move for the side Us: the right piece, a reachable square,
// flags that fit. King safety is tested by playing the move.
template <int Us> static bool is_playable(Move move) {
  constexpr int Them = Us ^ 1;
  const int from = move_from(move), to = move_to(move), flag = move_flag(move);
  const int piece = board.squares[from];
  const int target = board.squares[to];
  const Bitboard occ = occupancy();
  if (flag == move_flag(MOVE_CASTLE)) {
    if (piece != KING + Us || from != castling_setup.king_from[Us] || rank_of(to) != rank_of(from)) return false;
    if (file_of(to) != 2 && file_of(to) != 6) return false;
    const int i = castle_index(Us, to);
    if (!(cur_state->castling_rights & (1 << i)) || (occ & castling.empty[i])) return false;
    // Not out of check and not across an attacked square; the landing square
    // is tested after the move like any king move.
    for (Bitboard b = castling.safe[i]; b;)
      if (square_attacked_by(pop_lsb(b), Them, occ)) return false;
    return true;
  }
  if (piece == 0 || colour_of(piece) != Us || from == to) return false;
  if (target != 0 && (colour_of(target) == Us || target == KING + Them)) return false;

  if (piece == PAWN + Us) {
    const int forward = Us == WHITE ? 8 : -8;
    const bool promotes = relative_rank<Us>(to) == 7;
    if (flag == move_flag(MOVE_EP))
      return to == cur_state->ep_target && (pawn_attacks[Us][from] & square_bb(to)) && target == 0;
    if (promotes != is_promotion(move)) return false;
    if (is_promotion(move)) {
      if (flag == move_flag(MOVE_PROMO_LB) && !is_light_square(to)) return false;
      if (flag == move_flag(MOVE_PROMO_DB) && is_light_square(to)) return false;
      if (flag != move_flag(MOVE_PROMO_N) && flag != move_flag(MOVE_PROMO_LB) && flag != move_flag(MOVE_PROMO_DB) &&
          flag != move_flag(MOVE_PROMO_R) && flag != move_flag(MOVE_PROMO_Q))
        return false;
    } else if (flag != 0) {
      return false;
    }
    if (pawn_attacks[Us][from] & square_bb(to)) return target != 0;
    if (target != 0) return false;
    if (to == from + forward) return true;
    const int start_rank = Us == WHITE ? 1 : 6;
    return to == from + 2 * forward && rank_of(from) == start_rank && board.squares[from + forward] == 0;
  }

  if (flag != 0) return false;

  Bitboard reach = 0;
  switch (piece - Us) {
    case KNIGHT: reach = knight_attacks[from]; break;
    case LIGHT_BISHOP:
    case DARK_BISHOP: reach = bishop_attacks(from, occ); break;
    case ROOK: reach = rook_attacks(from, occ); break;
    case QUEEN: reach = queen_attacks(from, occ); break;
    case KING: reach = king_attacks[from]; break;
    default: return false;
  }
  return (reach & square_bb(to)) != 0;
}

template <int Us> static int is_legal_for(Move move) {
  if (!is_playable<Us>(move)) return 0;
  if (cur_state - ply_stack >= MAX_PLY - 1) return 0;
  make_move<Us>(move);
  const int safe = !square_attacked_by(king_square(Us), Us ^ 1, occupancy());
  unmake_move<Us>(move);
  return safe;
}

int is_legal_move(Move move) {
  if (move == 0) return 0;
  return cur_state->side_to_move == WHITE ? is_legal_for<WHITE>(move) : is_legal_for<BLACK>(move);
}

// Four characters a-h 1-8 a-h 1-8, then an optional promotion letter.
static bool looks_like_move(const char* t, size_t len) {
  if (len != 4 && len != 5) return false;
  if (t[0] < 'a' || t[0] > 'h' || t[1] < '1' || t[1] > '8') return false;
  if (t[2] < 'a' || t[2] > 'h' || t[3] < '1' || t[3] > '8') return false;
  return len == 4 || std::strchr("qrbn", t[4]) != nullptr;
}

Move parse_legal_move(const char* text) {
  char word[6];
  size_t len = std::strcspn(text, " \t\r\n");
  if (!looks_like_move(text, len)) return 0;
  std::memcpy(word, text, len);
  word[len] = 0;
  const Move move = text_to_move(word);
  return is_legal_move(move) ? move : 0;
}

// Keeps the keys since the last irreversible move only, so a game of any
// length fits in key_history.
static void trim_key_history() {
  int keep = cur_state->fifty_count;
  if (keep > key_count) keep = key_count;
  if (keep < key_count) {
    std::memmove(key_history, key_history + (key_count - keep), sizeof(uint64_t) * size_t(keep + 1));
    key_count = keep;
  }
}

bool setup_position(const char* fen) {
  own_last_move = 0;
  const char* reason = nullptr;
  if (!set_position(fen, &reason)) {
    print_invalid_fen(reason);
    return false;
  }
  new_hash_generation();
  return true;
}

void parse_position(const char* line) {
  const char* fen = std::strstr(line, "fen ");
  const char* moves = std::strstr(line, "moves ");
  root_best_move = 0;
  root_has_no_move = 0;
  own_last_move = 0;

  bool ok;
  if (fen != nullptr) {
    // The FEN ends where the move list starts.
    char text[512];
    const char* start = fen + 4;
    size_t len = (moves != nullptr && moves > start) ? size_t(moves - start) : std::strlen(start);
    if (len >= sizeof(text)) len = sizeof(text) - 1;
    std::memcpy(text, start, len);
    text[len] = 0;
    ok = setup_position(text);
  } else {
    ok = setup_position(START_FEN);
  }
  if (!ok || moves == nullptr) return;

  Move previous = 0;
  const char* p = moves + 6;
  while (true) {
    while (*p == ' ' || *p == '\t' || *p == '\r') p++;
    if (*p == 0 || *p == '\n') break;
    const size_t len = std::strcspn(p, " \t\r\n");
    evaluate();
    const Move move = parse_legal_move(p);
    if (move == 0) {
      std::printf("info string illegal move: %.*s\n", int(len > 16 ? 16 : len), p);
      std::fflush(stdout);
      break;
    }
    own_last_move = previous;
    previous = move;
    const int mover = cur_state->side_to_move;
    if (mover == WHITE)
      make_move<WHITE>(move);
    else
      make_move<BLACK>(move);
    count_game_move(mover);
    // The root record stays ply_stack[0]: the stack never grows here.
    ply_stack[0] = *cur_state;
    cur_state = ply_stack;
    trim_key_history();
    p += len;
  }
}

// Decimal, 0 when absent or not a number; clamped to the int range.
static int read_number(const char* word) {
  if (word == nullptr) return 0;
  const long long v = std::strtoll(word, nullptr, 10);
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int(v);
}

static bool is_move_word(const char* w) { return w[0] >= 'a' && w[0] <= 'h' && w[1] >= '1' && w[1] <= '8'; }

SearchLimits parse_go_limits(const char* line) {
  SearchLimits limits;
  int wtime = 0, btime = 0, winc = 0, binc = 0;

  char words[INPUT_LINE_SIZE];
  std::strncpy(words, line, sizeof(words) - 1);
  words[sizeof(words) - 1] = 0;
  char* save = nullptr;
  const auto next_word = [&save]() { return strtok_r(nullptr, " \t\r\n", &save); };
  char* w = strtok_r(words, " \t\r\n", &save);
  if (w != nullptr) w = next_word();  // "go"
  while (w != nullptr) {
    if (std::strcmp(w, "binc") == 0) {
      binc = read_number(next_word()), limits.infinite = 0;
    } else if (std::strcmp(w, "btime") == 0) {
      btime = read_number(next_word()), limits.infinite = 0;
    } else if (std::strcmp(w, "depth") == 0) {
      int d = read_number(next_word());
      if (d > MAX_SEARCH_DEPTH) d = MAX_SEARCH_DEPTH;
      if (d < 0) d = 0;
      limits.depth = d;
      limits.infinite = 1;
    } else if (std::strcmp(w, "infinite") == 0) {
      limits.infinite = 1;
    } else if (std::strcmp(w, "movestogo") == 0) {
      limits.moves_to_go = read_number(next_word()), limits.infinite = 0;
    } else if (std::strcmp(w, "winc") == 0) {
      winc = read_number(next_word()), limits.infinite = 0;
    } else if (std::strcmp(w, "wtime") == 0) {
      wtime = read_number(next_word()), limits.infinite = 0;
    } else if (std::strcmp(w, "movetime") == 0) {
      limits.move_time = read_number(next_word());
      limits.infinite = 0;
      limits.move_time_given = 1;
    } else if (std::strcmp(w, "searchmoves") == 0) {
      if (!limits.search_moves_given) {
        std::memset(limits.search_moves, 0, sizeof(limits.search_moves));
        limits.search_moves_count = 0;
      }
      limits.search_moves_given = 1;
      // The word that ends the list is read as a keyword like any other.
      while ((w = next_word()) != nullptr && is_move_word(w)) {
        if (limits.search_moves_count < MAX_SEARCH_MOVES && std::strlen(w) >= 4)
          limits.search_moves[limits.search_moves_count++] = text_to_move(w);
      }
      continue;
    } else if (std::strcmp(w, "ponder") == 0) {
      limits.ponder = 1;
    } else if (std::strcmp(w, "nodes") == 0) {
      // The other limits stay as they are: whichever comes first ends the search.
      const char* n = next_word();
      const long long v = n ? std::strtoll(n, nullptr, 10) : 0;
      if (v > 0) limits.nodes = uint64_t(v);
    } else if (std::strcmp(w, "mate") == 0) {
      const int m = read_number(next_word());
      if (m > 0) limits.mate = m > MAX_SEARCH_DEPTH / 2 ? MAX_SEARCH_DEPTH / 2 : m;
    }
    w = next_word();
  }
  const bool white = cur_state->side_to_move == WHITE;
  limits.time = white ? wtime : btime;
  limits.increment = white ? winc : binc;
  limits.own_last_move = own_last_move;
  return limits;
}

void parse_go(const char* line) {
  // "go perft N", the usual spelling of our "perft N".
  char first[8] = "";
  if (std::sscanf(line, "go %7s", first) == 1 && std::strcmp(first, "perft") == 0) {
    const char* n = std::strstr(line, "perft") + 5;
    run_perft(std::clamp(read_number(*n == ' ' ? n + 1 : nullptr), 0, 64));
    return;
  }
  start_search(parse_go_limits(line));
  run_deferred_new_game();
  run_deferred_restart();
}
