// The shared vocabulary: squares, colours, pieces, moves, packed scores and
// the per-ply record. Every subsystem includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

using Bitboard = uint64_t;
using Move = uint16_t;
using ScoredMove = int32_t;   // move in the low 16 bits, ordering score in the high 16
using PackedScore = int32_t;  // mg + 65536 * eg

enum : int { WHITE = 0, BLACK = 1 };

// Squares: a1 = 0 ... h8 = 63.
// clang-format off
enum : int {
  A1, B1, C1, D1, E1, F1, G1, H1,
  A2, B2, C2, D2, E2, F2, G2, H2,
  A3, B3, C3, D3, E3, F3, G3, H3,
  A4, B4, C4, D4, E4, F4, G4, H4,
  A5, B5, C5, D5, E5, F5, G5, H5,
  A6, B6, C6, D6, E6, F6, G6, H6,
  A7, B7, C7, D7, E7, F7, G7, H7,
  A8, B8, C8, D8, E8, F8, G8, H8,
};
// clang-format on

constexpr int file_of(int sq) { return sq & 7; }
constexpr int rank_of(int sq) { return sq >> 3; }
constexpr int make_square(int file, int rank) { return file + 8 * rank; }
// Rank counted from the side's own back rank (0..7).
template <int Us> constexpr int relative_rank(int sq) { return Us == WHITE ? rank_of(sq) : 7 - rank_of(sq); }
constexpr bool is_light_square(int sq) { return ((file_of(sq) + rank_of(sq)) & 1) != 0; }
constexpr Bitboard square_bb(int sq) { return Bitboard(1) << sq; }

// Piece codes: 2 * kind + colour. Codes 0 and 1 index the colour sets.
enum : int {
  EMPTY = 0,
  WHITE_PAWN = 2,
  BLACK_PAWN = 3,
  WHITE_KNIGHT = 4,
  BLACK_KNIGHT = 5,
  WHITE_LIGHT_BISHOP = 6,
  BLACK_LIGHT_BISHOP = 7,
  WHITE_DARK_BISHOP = 8,
  BLACK_DARK_BISHOP = 9,
  WHITE_ROOK = 10,
  BLACK_ROOK = 11,
  WHITE_QUEEN = 12,
  BLACK_QUEEN = 13,
  WHITE_KING = 14,
  BLACK_KING = 15,
};
// Colour-relative codes, for the colour templates.
constexpr int PAWN = 2, KNIGHT = 4, LIGHT_BISHOP = 6, DARK_BISHOP = 8, ROOK = 10, QUEEN = 12, KING = 14;

constexpr int colour_of(int code) { return code & 1; }
constexpr bool is_slider(int code) { return code >= 6 && code <= 13; }
constexpr bool is_bishop(int code) { return code >= 6 && code <= 9; }

// Move: bits 0-5 to, 6-11 from, 12-15 flag.
constexpr Move MOVE_CASTLE = 0x1000;
constexpr Move MOVE_EP = 0x2000;
constexpr Move MOVE_PROMO_N = 0x4000;
constexpr Move MOVE_PROMO_LB = 0x6000;
constexpr Move MOVE_PROMO_DB = 0x8000;
constexpr Move MOVE_PROMO_R = 0xA000;
constexpr Move MOVE_PROMO_Q = 0xC000;
constexpr Move MOVE_PROMO_MASK = 0xC000;

constexpr int move_to(Move m) { return m & 63; }
constexpr int move_from(Move m) { return (m >> 6) & 63; }
constexpr int move_flag(Move m) { return m >> 12; }
constexpr bool is_promotion(Move m) { return (m & MOVE_PROMO_MASK) != 0; }
constexpr Move make_move_code(int from, int to, Move flag = 0) { return Move(flag | (from << 6) | to); }

constexpr Move scored_move(ScoredMove sm) { return Move(uint32_t(sm) & 0xFFFF); }
constexpr int16_t scored_score(ScoredMove sm) { return int16_t(uint32_t(sm) >> 16); }

// PackedScore: mg in the low 16 bits (signed), eg = (s >> 16) + bit 15.
constexpr PackedScore pack(int mg, int eg) { return PackedScore(int32_t(uint32_t(mg) + (uint32_t(eg) << 16))); }
constexpr int mg_of(PackedScore s) { return int16_t(uint32_t(s) & 0xFFFF); }
constexpr int eg_of(PackedScore s) { return (s >> 16) + ((s >> 15) & 1); }

// Scores and depths.
constexpr int MATE_VALUE = 32760;

constexpr int MAX_PLY = 128;
constexpr int MOVE_LIST_SIZE = 228;
constexpr int KEY_HISTORY_SIZE = 2048;

// Castling-rights bits.
constexpr int CASTLE_WHITE_SHORT = 1, CASTLE_BLACK_SHORT = 2, CASTLE_WHITE_LONG = 4, CASTLE_BLACK_LONG = 8;

// Where each king and castling rook of the game starts (board/castling.h
// derives the rules from it). Small enough to travel with a split-point
// snapshot, so another process rebuilds the same rules.
struct CastlingSetup {
  uint8_t king_from[2];  // by colour
  uint8_t rook_from[4];  // by bit index of castling_rights
  uint8_t chess960;      // 1: the game is Chess960 (castling rook checks are recognised)
  uint8_t reserved;
};

struct Board {
  Bitboard bitboards[16];  // 0: white pieces, 1: black pieces, 2..15: by piece code
  uint8_t squares[64];
};

// One record per ply of the current line. Fields the evaluation writes are
// outputs for later readers; make_move fills the keys, counts and slider sets.
// list_start / list_cursor are indices into move_list, never pointers, because
// records are copied between processes.
struct PlyState {
  Bitboard slider_attacks[64];
  uint64_t hash_key;
  uint64_t pawn_king_key;
  uint64_t eval_key;
  Bitboard attacked_by[2];
  Bitboard pawn_attacks_by[2];
  Bitboard passed_pawns;
  Bitboard pin_xray[2];
  Bitboard threats;
  Bitboard target_mask;
  uint8_t side_to_move;
  uint8_t captured;
  uint8_t castling_rights;
  uint8_t fifty_count;
  uint8_t ep_target;
  uint8_t picker_flags;
  uint8_t moved_piece;
  uint8_t picker_stage;
  int16_t static_score;
  Move last_move;
  Move killers[2];
  Move counter_moves[2];
  uint32_t best_move;
  uint32_t material_index;
  PackedScore pst_score;
  int32_t gain_margin;
  uint32_t list_start;
  uint32_t list_cursor;
  ScoredMove move_list[MOVE_LIST_SIZE];
};

static_assert(std::is_trivially_copyable_v<Board>);
static_assert(std::is_trivially_copyable_v<PlyState>);
static_assert(std::is_trivially_copyable_v<CastlingSetup> && sizeof(CastlingSetup) == 8);
static_assert(sizeof(Board) == 192);
static_assert(offsetof(PlyState, hash_key) == 512);
static_assert(offsetof(PlyState, side_to_move) == 608);
static_assert(offsetof(PlyState, static_score) == 616);
static_assert(offsetof(PlyState, move_list) == 652);
// Linux on i386 aligns 64-bit fields of records to 4 bytes; x86-64 and
// 32-bit Windows align them to 8.
struct Uint64FieldProbe {
  uint8_t before;
  uint64_t field;
};
static_assert(sizeof(PlyState) == (offsetof(Uint64FieldProbe, field) == 8 ? 1568 : 1564));
static_assert(make_move_code(E1, G1, MOVE_CASTLE) == 0x1106);
static_assert(pack(5, 12) == 786437 && pack(11, -1) == 11 - 65536);
static_assert(mg_of(pack(-7, 3)) == -7 && eg_of(pack(-7, 3)) == 3);
static_assert(mg_of(pack(7, -3)) == 7 && eg_of(pack(7, -3)) == -3);
static_assert(mg_of(pack(-7, -3)) == -7 && eg_of(pack(-7, -3)) == -3);
