/*
 * Paints a horizontal strip of small pictures into a 24-bit RGB buffer, with no image files
 * involved. For each cell, paintImageStrip looks up a recipe by index (shape, colour, letter) and
 * hands it to drawShape, which draws through a Cell. Cell::pixel does all the writing and clips to
 * the cell, so a shape cannot spill into its neighbour. Later strokes cover earlier ones, so the
 * order of calls inside a shape matters, and the letter comes last. Nothing clears the buffer:
 * pixels that a shape leaves out keep what the caller put there, which makes the background the
 * caller's choice.
 */
#include "Pictures.h"

#include <cstdlib>
#include <cstring>

namespace {

// --- Shapes and recipes ------------------------------------------------------------

enum class Shape : uint8_t {
    Neutral,      // a plain grey tile
    Page,         // a sheet with a folded corner
    Folder,
    FolderOpen,
    Disk,
    Box,          // a coloured tile
    Circle,
    Diamond,
    Play,         // a triangle pointing right
    Stop,         // a square
    ArrowLeft,
    ArrowRight,
    Magnifier,
    Scissors,
    Clipboard,
    Printer,
    Window,
    Pages,        // two sheets
    OverlayDot,   // overlays draw in the lower left corner only
    OverlayCross,
    OverlayKey,
    OverlayHalf,
};

// One picture: the index is the cell's position in the strip, counted from 0 at the left.
struct Recipe {
    int index;
    Shape shape;
    uint32_t colour;  // 0xRRGGBB
    char letter;      // 0 for none
};

constexpr uint32_t kYellow = 0xE8C040, kBlue = 0x3060C0, kDarkBlue = 0x203880, kGreen = 0x30A040,
                   kRed = 0xC83030, kOrange = 0xE08020, kPurple = 0x8040A0, kTeal = 0x208080, kGrey = 0x808080,
                   kBrown = 0x906030, kCyan = 0x30A0C0, kMagenta = 0xB03090, kPaper = 0xFAFAF4;

// The indexes that the workbench's menus, tool bar, trees and file types
// name; every other index shows the neutral tile.
const Recipe kRecipes[] = {
    {0, Shape::Folder, kYellow, 0},          {1, Shape::FolderOpen, kYellow, 0},
    {2, Shape::Box, kBlue, 'S'},             {3, Shape::Page, kPaper, 0},
    {4, Shape::Page, kPaper, 'B'},           {9, Shape::Diamond, kGrey, 0},
    {10, Shape::Pages, kPaper, 'L'},         {11, Shape::Box, kGrey, 'D'},
    {17, Shape::Circle, kBlue, 'R'},         {19, Shape::Page, kPaper, 'V'},
    {20, Shape::Box, kCyan, 'V'},            {21, Shape::Diamond, kMagenta, 0},
    {22, Shape::Box, kCyan, 'S'},            {23, Shape::Diamond, kMagenta, 'S'},
    {24, Shape::Box, kOrange, 'C'},          {25, Shape::Box, kOrange, 'S'},
    {26, Shape::Box, kOrange, 'I'},          {27, Shape::Box, kOrange, 'U'},
    {29, Shape::Box, kTeal, 'N'},            {31, Shape::OverlayKey, kOrange, 0},
    {32, Shape::OverlayDot, kBlue, 0},       {36, Shape::OverlayDot, kGrey, 0},
    {37, Shape::OverlayDot, kRed, 0},        {39, Shape::OverlayCross, kRed, 0},
    {40, Shape::Box, kGreen, '#'},           {42, Shape::ArrowRight, kTeal, 0},
    {45, Shape::Box, kTeal, 'T'},            {46, Shape::Box, kTeal, 'L'},
    {49, Shape::Page, kPaper, '-'},          {50, Shape::Page, kPaper, 'W'},
    {51, Shape::Page, kPaper, 'S'},          {52, Shape::Page, kPaper, 'H'},
    {53, Shape::Page, kPaper, 'M'},          {54, Shape::Box, kBlue, 'W'},
    {55, Shape::Box, kRed, 'A'},             {56, Shape::Box, kGreen, 'X'},
    {57, Shape::Box, kRed, 'P'},             {58, Shape::Box, kBlue, 'P'},
    {59, Shape::Circle, kBlue, 'W'},         {66, Shape::OverlayHalf, kBlue, 0},
    {73, Shape::Box, kGrey, 'D'},            {74, Shape::Box, kDarkBlue, 'E'},
    {75, Shape::Box, kBrown, 'Z'},           {76, Shape::Box, kGreen, 'I'},
    {78, Shape::Box, kGreen, 'J'},           {80, Shape::Page, kPaper, 'V'},
    {86, Shape::Box, kPurple, 'T'},          {90, Shape::Page, kPaper, 'X'},
    {93, Shape::Page, kPaper, 'C'},          {95, Shape::Page, kPaper, 'R'},
    {96, Shape::Page, kPaper, 'J'},          {97, Shape::Box, kOrange, 'J'},
    {99, Shape::Circle, kGreen, 'U'},        {110, Shape::Magnifier, kBlue, 0},
    {111, Shape::Magnifier, kOrange, 0},     {115, Shape::ArrowLeft, kBlue, 0},
    {116, Shape::ArrowRight, kBlue, 0},      {117, Shape::Box, kGrey, 'P'},
    {118, Shape::Circle, kGrey, 'S'},        {120, Shape::Page, kPaper, 'C'},
    {121, Shape::Box, kDarkBlue, 'B'},       {122, Shape::Play, kGreen, 0},
    {123, Shape::Play, kBlue, 0},            {124, Shape::Circle, kRed, 0},
    {125, Shape::Stop, kRed, 0},             {128, Shape::Disk, kBlue, 0},
    {130, Shape::Page, kPaper, '+'},         {131, Shape::FolderOpen, kYellow, 0},
    {132, Shape::Disk, kDarkBlue, 0},        {133, Shape::Scissors, kGrey, 0},
    {134, Shape::Pages, kPaper, 0},          {135, Shape::Clipboard, kBrown, 0},
    {136, Shape::Printer, kGrey, 0},         {138, Shape::Circle, kTeal, 'M'},
    {139, Shape::Circle, kBlue, '?'},        {140, Shape::Window, kBlue, 0},
    {150, Shape::Circle, kGreen, 'R'},       {155, Shape::Page, kPaper, 'F'},
    {160, Shape::ArrowRight, kGreen, 0},     {161, Shape::Play, kTeal, 0},
    {162, Shape::ArrowLeft, kGreen, 0},      {163, Shape::Play, kOrange, 0},
    {165, Shape::Stop, kBlue, 0},
};

// Answers the first row with the index, so a second row for the same index would have no effect.
// Null means that the cell gets the neutral tile.
const Recipe* findRecipe(int index) {
    for (const Recipe& recipe : kRecipes)
        if (recipe.index == index) return &recipe;
    return nullptr;
}

// --- A 5 by 7 letter font --------------------------------------------------------------

struct Glyph {
    char letter;
    const char* rows;  // seven rows of five, '#' set, separated by '|'
};

// Each string must be exactly 41 characters, seven rows of five and six separators, because
// Cell::letter computes offsets up to 40 without checking the length. A letter used in kRecipes
// needs a row here, or it is silently not drawn.
const Glyph kGlyphs[] = {
    {'A', " ### |#   #|#   #|#####|#   #|#   #|#   #"}, {'B', "#### |#   #|#   #|#### |#   #|#   #|#### "},
    {'C', " ### |#   #|#    |#    |#    |#   #| ### "}, {'D', "#### |#   #|#   #|#   #|#   #|#   #|#### "},
    {'E', "#####|#    |#    |#### |#    |#    |#####"}, {'F', "#####|#    |#    |#### |#    |#    |#    "},
    {'H', "#   #|#   #|#   #|#####|#   #|#   #|#   #"}, {'I', " ### |  #  |  #  |  #  |  #  |  #  | ### "},
    {'J', "  ###|   # |   # |   # |   # |#  # | ##  "}, {'L', "#    |#    |#    |#    |#    |#    |#####"},
    {'M', "#   #|## ##|# # #|# # #|#   #|#   #|#   #"}, {'N', "#   #|##  #|# # #|#  ##|#   #|#   #|#   #"},
    {'P', "#### |#   #|#   #|#### |#    |#    |#    "}, {'R', "#### |#   #|#   #|#### |# #  |#  # |#   #"},
    {'S', " ####|#    |#    | ### |    #|    #|#### "}, {'T', "#####|  #  |  #  |  #  |  #  |  #  |  #  "},
    {'U', "#   #|#   #|#   #|#   #|#   #|#   #| ### "}, {'V', "#   #|#   #|#   #|#   #|#   #| # # |  #  "},
    {'W', "#   #|#   #|#   #|# # #|# # #|## ##|#   #"}, {'X', "#   #|#   #| # # |  #  | # # |#   #|#   #"},
    {'Z', "#####|    #|   # |  #  | #   |#    |#####"}, {'?', " ### |#   #|    #|   # |  #  |     |  #  "},
    {'#', " # # | # # |#####| # # |#####| # # | # # "}, {'+', "     |  #  |  #  |#####|  #  |  #  |     "},
    {'-', "     |     |     |#####|     |     |     "},
};

const char* findGlyph(char letter) {
    for (const Glyph& glyph : kGlyphs)
        if (glyph.letter == letter) return glyph.rows;
    return nullptr;
}

// --- Drawing into one cell ---------------------------------------------------------------

class Cell {
public:
    Cell(uint8_t* rgb, int stride, int left) : m_pRgb(rgb), m_nStride(stride), m_nLeft(left) {}

    void pixel(int x, int y, uint32_t colour) {
        // The clipping that the other drawing methods rely on; without it, a negative x would land
        // in the cell to the left and a y past the cell would write further down the buffer.
        if (x < 0 || y < 0 || x >= kPictureCellSize || y >= kPictureCellSize) return;
        // The stride is in bytes but the left edge is in pixels, hence the factor 3 on x only.
        // With a stride of 192 and a left edge of 32, pixel (3, 1) lies at 192 + 35 * 3 = 297.
        uint8_t* p = m_pRgb + static_cast<size_t>(y) * m_nStride + (m_nLeft + x) * 3;
        // Bytes go out in the order red, green, blue: 0x3060C0 is stored as 30 60 C0.
        p[0] = static_cast<uint8_t>(colour >> 16);
        p[1] = static_cast<uint8_t>(colour >> 8);
        p[2] = static_cast<uint8_t>(colour);
    }

    // Both corners are included, so fill(3, 3, 12, 12) paints 10 by 10 pixels; a second corner
    // left of or above the first paints nothing.
    void fill(int x0, int y0, int x1, int y1, uint32_t colour) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) pixel(x, y, colour);
    }

    void frame(int x0, int y0, int x1, int y1, uint32_t colour) {
        line(x0, y0, x1, y0, colour);
        line(x0, y1, x1, y1, colour);
        line(x0, y0, x0, y1, colour);
        line(x1, y0, x1, y1, colour);
    }

    // Bresenham's line with integers only, both ends included, in any direction. dy is kept
    // negative so that one error term serves both axes; equal end points give a single pixel.
    void line(int x0, int y0, int x1, int y1, uint32_t colour) {
        int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
        int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, error = dx + dy;
        for (;;) {
            pixel(x0, y0, colour);
            if (x0 == x1 && y0 == y1) return;
            // Taken once, before either step, because both tests must see the same error. From (9,
            // 1) to (12, 4) the error starts at 0, both tests pass each time, and the line runs
            // through (10, 2) and (11, 3).
            int e2 = 2 * error;
            if (e2 >= dy) { error += dy; x0 += sx; }
            if (e2 <= dx) { error += dx; y0 += sy; }
        }
    }

    // Centre and radius in half pixels, so even-sized discs centre in the cell.
    void disc(int cx2, int cy2, int r2, uint32_t colour) {
        for (int y = 0; y < kPictureCellSize; ++y)
            for (int x = 0; x < kPictureCellSize; ++x) {
                // A pixel's centre is at 2 * x + 1 in half pixels. Around a centre of 16, pixels 7
                // and 8 are at -1 and 1, so the disc is symmetric; comparing squares avoids a
                // root.
                int dx = 2 * x + 1 - cx2, dy = 2 * y + 1 - cy2;
                if (dx * dx + dy * dy <= r2 * r2) pixel(x, y, colour);
            }
    }

    // The width is measured inwards from the outer radius: radius 10 and width 3 keep squared
    // distances from 49 to 100.
    void ring(int cx2, int cy2, int r2, int width2, uint32_t colour) {
        for (int y = 0; y < kPictureCellSize; ++y)
            for (int x = 0; x < kPictureCellSize; ++x) {
                int dx = 2 * x + 1 - cx2, dy = 2 * y + 1 - cy2, d = dx * dx + dy * dy;
                if (d <= r2 * r2 && d >= (r2 - width2) * (r2 - width2)) pixel(x, y, colour);
            }
    }

    // The position is the glyph's top left pixel. A row takes six characters in the string, five
    // pixels and a separator, hence row * 6. A character without a glyph draws nothing.
    void letter(char c, int left, int top, uint32_t colour) {
        const char* rows = findGlyph(c);
        for (int row = 0; rows && row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (rows[row * 6 + col] == '#') pixel(left + col, top + row, colour);
    }

private:
    // The start of the whole strip, not of this cell; the buffer belongs to the caller and must
    // outlive the Cell.
    uint8_t* m_pRgb;
    int m_nStride;
    // The cell's left edge in pixels, added to each x after clipping.
    int m_nLeft;
};

constexpr uint32_t kInk = 0x202020, kLight = 0xF0F0F0, kShade = 0x606060;

// Halves the three channels in one shift. The mask removes the bit that falls from one channel
// into the next: 0x300100 shifts to 0x180080, and the stray 0x80 in blue is cleared to give
// 0x180000.
uint32_t darker(uint32_t colour) { return (colour >> 1) & 0x7F7F7F; }

void drawPage(Cell& c, uint32_t paper) {
    c.fill(3, 1, 11, 14, paper);
    // The last column starts at y 4, below the fold, so the sheet's top right corner stays cut.
    c.fill(12, 4, 12, 14, paper);
    c.line(3, 1, 9, 1, kShade);
    c.line(9, 1, 12, 4, kShade);
    c.line(12, 4, 12, 14, kShade);
    c.line(3, 14, 12, 14, kShade);
    c.line(3, 1, 3, 14, kShade);
    c.line(9, 1, 9, 4, kShade);
    c.line(9, 4, 12, 4, kShade);
}

// Draws the tab, then the body over its lower row, then the outlines.
void drawFolder(Cell& c, uint32_t colour, bool open) {
    c.fill(1, 3, 6, 4, colour);
    c.fill(1, 4, 14, 13, colour);
    c.frame(1, 4, 14, 13, darker(colour));
    c.line(1, 3, 6, 3, darker(colour));
    if (open) {
        // The front panel goes on after the body's frame and covers part of it. Its colour is
        // fixed, so only the outline follows the recipe's colour.
        c.fill(3, 7, 15, 13, 0xF8E090);
        c.line(3, 7, 15, 7, darker(colour));
        c.line(15, 7, 13, 13, darker(colour));
    }
}

void drawShape(Cell& c, const Recipe& r) {
    uint32_t edge = darker(r.colour);
    // Chooses the letter's colour: light on a coloured tile, dark on the paper shapes, which clear
    // the flag.
    bool letterOnTile = true;
    switch (r.shape) {
    case Shape::Neutral:
        c.fill(3, 3, 12, 12, 0xD8D8D8);
        c.frame(3, 3, 12, 12, 0xA0A0A0);
        break;
    case Shape::Page:
        drawPage(c, r.colour);
        // Lines of text at y 6, 8, 10 and 12 appear only on a page without a letter, since they
        // would run through the letter.
        if (!r.letter) {
            for (int y = 6; y <= 12; y += 2) c.line(5, y, 10, y, 0xA0A0A0);
        }
        letterOnTile = false;
        break;
    case Shape::Pages:
        c.fill(1, 1, 8, 10, r.colour);
        c.frame(1, 1, 8, 10, kShade);
        // The front sheet is filled after the back one is framed, which hides the overlapped
        // corner of the back sheet.
        c.fill(6, 5, 14, 14, r.colour);
        c.frame(6, 5, 14, 14, kShade);
        letterOnTile = false;
        break;
    case Shape::Folder: drawFolder(c, r.colour, false); break;
    case Shape::FolderOpen: drawFolder(c, r.colour, true); break;
    case Shape::Disk:
        c.fill(1, 1, 14, 14, r.colour);
        c.fill(4, 2, 11, 7, kLight);
        c.fill(5, 10, 10, 14, 0xB0B0B0);
        // Painting the body colour again makes this look like a slot through the shutter.
        c.fill(8, 11, 9, 13, r.colour);
        break;
    case Shape::Box:
        c.fill(2, 2, 13, 13, r.colour);
        c.frame(2, 2, 13, 13, edge);
        break;
    case Shape::Circle:
        // The darker disc goes first; the second has a radius smaller by 2 half pixels, which
        // leaves a rim about one pixel wide.
        c.disc(16, 16, 13, edge);
        c.disc(16, 16, 11, r.colour);
        break;
    case Shape::Diamond:
        // Builds the diamond from both ends towards the middle: y 0 gives two pixels in rows 1 and
        // 14, y 6 gives x 1 to 14 in rows 7 and 8.
        for (int y = 0; y <= 6; ++y) {
            c.line(7 - y, 1 + y, 8 + y, 1 + y, r.colour);
            c.line(7 - y, 14 - y, 8 + y, 14 - y, r.colour);
        }
        break;
    case Shape::Play:
        // One vertical line per column. The integer division shortens it at both ends every second
        // column, from rows 2 to 13 at x 3 down to rows 7 to 8 at x 13.
        for (int x = 3; x <= 13; ++x) c.line(x, 2 + (x - 3) / 2, x, 13 - (x - 3) / 2, r.colour);
        break;
    case Shape::Stop: c.fill(3, 3, 12, 12, r.colour); c.frame(3, 3, 12, 12, edge); break;
    case Shape::ArrowLeft:
    case Shape::ArrowRight: {
        bool left = r.shape == Shape::ArrowLeft;
        // The head grows from two pixels at the tip to ten at its base. For the left arrow, x runs
        // from 2 to 6 and the shaft carries on from 7; the right arrow is its mirror image.
        for (int i = 0; i < 5; ++i) {
            int x = left ? 2 + i : 13 - i;
            c.line(x, 7 - i, x, 8 + i, r.colour);
        }
        c.fill(left ? 7 : 3, 6, left ? 12 : 8, 9, r.colour);
        break;
    }
    case Shape::Magnifier:
        c.ring(13, 13, 10, 3, r.colour);
        c.disc(13, 13, 7, 0xD8ECF8);
        // Three parallel lines side by side make the handle thick; they come last so that they lie
        // over the rim.
        for (int i = 0; i < 3; ++i) c.line(9 + i, 10, 13 + i, 14, kInk);
        break;
    case Shape::Scissors:
        // Ring centres are in half pixels while line ends are in pixels: (9, 25) lies at 4.5
        // across and 12.5 down.
        c.ring(9, 25, 6, 2, kInk);
        c.ring(23, 25, 6, 2, kInk);
        c.line(5, 10, 12, 1, r.colour);
        c.line(10, 10, 3, 1, r.colour);
        break;
    case Shape::Clipboard:
        c.fill(2, 2, 13, 14, r.colour);
        c.fill(4, 4, 11, 13, kPaper);
        c.fill(6, 1, 9, 3, kShade);
        break;
    case Shape::Printer:
        c.fill(4, 1, 11, 6, kPaper);
        c.frame(4, 1, 11, 6, kShade);
        // The body covers the foot of the upper sheet, and the lower sheet then covers part of the
        // body, so the paper seems to pass through.
        c.fill(1, 6, 14, 11, r.colour);
        c.frame(1, 6, 14, 11, kShade);
        c.fill(4, 10, 11, 14, kPaper);
        c.frame(4, 10, 11, 14, kShade);
        break;
    case Shape::Window:
        c.fill(1, 2, 14, 13, kPaper);
        c.frame(1, 2, 14, 13, kShade);
        c.fill(2, 3, 13, 5, r.colour);
        break;
    // Overlays leave the rest of the cell untouched, so whatever lies there still shows. This dot
    // is four pixels across, x 2 to 5 and y 10 to 13, with its corners cut.
    case Shape::OverlayDot: c.disc(8, 24, 4, r.colour); break;
    case Shape::OverlayCross:
        // The second pass repeats both diagonals one pixel to the right, giving strokes two pixels
        // wide.
        for (int i = 0; i < 2; ++i) {
            c.line(0 + i, 10, 5 + i, 15, r.colour);
            c.line(5 + i, 10, 0 + i, 15, r.colour);
        }
        break;
    case Shape::OverlayKey:
        c.ring(6, 22, 4, 2, r.colour);
        c.line(4, 12, 4, 15, r.colour);
        c.line(4, 14, 6, 14, r.colour);
        break;
    case Shape::OverlayHalf:
        c.frame(0, 10, 5, 15, r.colour);
        c.fill(0, 13, 5, 15, r.colour);
        break;
    }
    // With its top left at (6, 5), the glyph takes x 6 to 10 and y 5 to 11. It must follow the
    // shape, whose fills would cover it.
    if (r.letter) c.letter(r.letter, 6, 5, letterOnTile ? kLight : kInk);
}

}  // namespace

// False means that paintImageStrip shows the neutral tile for this index.
bool hasOwnPicture(int index) { return findRecipe(index) != nullptr; }

// The buffer must hold rows of width * 3 bytes without padding, top row first. A strip lower than
// one cell is left unpainted; columns beyond the last whole cell and rows below the cell height
// are not touched.
void paintImageStrip(uint8_t* rgb, int width, int height) {
    if (height < kPictureCellSize) return;
    int cells = width / kPictureCellSize;
    for (int index = 0; index < cells; ++index) {
        Cell cell(rgb, width * 3, index * kPictureCellSize);
        const Recipe* recipe = findRecipe(index);
        // Colour and letter are 0 because the neutral shape uses its own fixed greys and carries
        // no letter.
        Recipe neutral = {index, Shape::Neutral, 0, 0};
        drawShape(cell, recipe ? *recipe : neutral);
    }
}
