/*
 * Fills the piece-square table. A polynomial in centre distance, diagonal position and rank gives
 * white's pawn, knight, bishop, rook and queen values, while small rank, file and diagonal tables
 * give the king's. init_pst works out the white rows first and derives the black rows from them,
 * so an adjustment to a white value has to come before that last loop to reach both colours.
 */
#include "eval/pst.h"

#include <cstdlib>
#include <cstring>


namespace {

// Distance from the centre by file or rank index.
constexpr int centre_distance[8] = {3, 2, 1, 0, 0, 1, 2, 3};

// Weights in hundredths, mg and eg interleaved, in the order
// F^2, F, R^2, R, D2, D, H^2, H, then the constant.
struct SquareCoefficients {
  int f2[2], f[2], r2[2], r[2], d2[2], d[2], h2[2], h[2], c[2];
};

constexpr SquareCoefficients pawn_coef = {{-30, 15},   {-71, -119}, {-40, 80},  {-46, 33},  {-11, -18},
                                          {-22, -171}, {-65, 52},   {152, 209}, {146, -526}};
constexpr SquareCoefficients knight_coef = {{-169, -192}, {-185, -45}, {-197, -140}, {-109, -65}, {113, -32},
                                            {-13, 151},   {-221, -80}, {151, 238},   {-94, 60}};
constexpr SquareCoefficients bishop_coef = {{-103, -86}, {-25, -73},  {-161, -43}, {-121, 12}, {93, 13},
                                            {-13, -32},  {-125, -93}, {-89, 200},  {272, 731}};
constexpr SquareCoefficients rook_coef = {{-64, -7}, {-29, -14}, {-9, -98},  {9, -148},  {-61, 14},
                                          {34, -5},  {91, 10},   {-31, 127}, {-248, 193}};
constexpr SquareCoefficients queen_coef = {{-110, -140}, {-35, 18},   {-25, -77}, {-8, -316},  {-66, 39},
                                           {3, 179},     {-15, -105}, {-37, 451}, {1921, 1960}};

constexpr int king_mg_rank[8] = {4, 1, -2, -5, -10, -15, -25, -35};
constexpr int king_mg_file[8] = {40, 45, 15, -5, -5, 15, 45, 40};
constexpr int king_eg_diagonal[8] = {2, 0, -2, -5, -8, -12, -20, -30};
constexpr int king_eg_rank[8] = {-30, -5, 0, 5, 10, 5, 0, -10};
constexpr int king_eg_file[8] = {-15, 0, 10, 15, 15, 10, 0, -15};

PackedScore square_value(const SquareCoefficients& k, int sq) {
  const int file = file_of(sq), rank = rank_of(sq);
  const int F = centre_distance[file], R = centre_distance[rank];
  // The indices stay within 0..7. The result is 3 on a long diagonal, 0 at offsets 3 and 4, and 3
  // again at offset 7.
  const int c = centre_distance[std::abs(file - rank)];
  const int g = centre_distance[std::abs(file + rank - 7)];
  const int D = c + g, D2 = c * c + g * g;
  // Signed, from -3 to 4. The other inputs are equal for a rank and its mirror image, so only H
  // tells an advanced square from a home one.
  const int H = rank - 3;
  int half[2];
  // A knight on d4 has F = R = H = 0, D = 3 + 2 and D2 = 9 + 4, so mg is (-94 - 65 + 1469) / 100 =
  // 13 and eg is (60 + 755 - 416) / 100 = 3, truncated once after summing.
  for (int p = 0; p < 2; ++p)
    half[p] = (k.c[p] + k.f[p] * F + k.f2[p] * F * F + k.r[p] * R + k.r2[p] * R * R + k.d[p] * D + k.d2[p] * D2 +
               k.h[p] * H + k.h2[p] * H * H) /
              100;
  return pack(half[0], half[1]);
}

// For g1, mg is (4 + 45) * 70 / 100 = 34 and eg is (-20 + 0 - 30 + 10) * 98 / 100 = -39.
PackedScore king_value(int sq) {
  const int file = file_of(sq), rank = rank_of(sq);
  const int mg = ((king_mg_rank[rank] + king_mg_file[file]) * 70) / 100;
  const int eg = ((king_eg_diagonal[std::abs(file - rank)] + king_eg_diagonal[std::abs(file + rank - 7)] +
                   king_eg_rank[rank] + king_eg_file[file]) *
                  98) /
                 100;
  return pack(mg, eg);
}

}  // namespace

void init_pst() {
  std::memset(pst, 0, sizeof pst);
  for (int sq = 0; sq < 64; ++sq) {
    pst[WHITE_PAWN][sq] = square_value(pawn_coef, sq);
    pst[WHITE_KNIGHT][sq] = square_value(knight_coef, sq);
    pst[WHITE_LIGHT_BISHOP][sq] = square_value(bishop_coef, sq);
    pst[WHITE_DARK_BISHOP][sq] = square_value(bishop_coef, sq);
    pst[WHITE_ROOK][sq] = square_value(rook_coef, sq);
    pst[WHITE_QUEEN][sq] = square_value(queen_coef, sq);
    pst[WHITE_KING][sq] = king_value(sq);
  }
  // A knight in a far corner is worth even less in the middlegame.
  pst[WHITE_KNIGHT][A8] -= 100;
  pst[WHITE_KNIGHT][H8] -= 100;
  for (int code = WHITE_PAWN; code <= WHITE_KING; code += 2)
    for (int sq = 0; sq < 64; ++sq) {
      // 63 - sq turns the board by half a circle. That equals a plain rank flip only because
      // white's values are symmetric from left to right.
      const PackedScore w = pst[code][63 - sq];
      pst[code + 1][sq] = pack(-mg_of(w), -eg_of(w));
    }
}
