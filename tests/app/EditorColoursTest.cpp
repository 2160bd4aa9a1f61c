// The editor colours C++ as the workspace tokenizes it: a "//" comment is
// green to the end of its line, and a keyword inside it is not blue; a
// keyword on the next line still is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameShow.h"
#include "Registration.h"
#include "io/MemoryFile.h"
#include "larkwin/Frame.h"
#include "larkwin/TestSeams.h"
#include "larkwin/TextViewer.h"
#include "token/Tokenizer.h"

namespace EditorColoursTestLocal {

using namespace larkwin::testing;

namespace {

// Tokenizes three lines of C++ and gives the tokens, through a row tokenizer, to a text editor
// holding the same bytes. The editor is shown in a frame and its picture is cut into bands one
// text row high. Counting the blue and green pixels of a band tells which colours that row was
// drawn in, without comparing whole pictures.
enum Tint { kBlue, kGreen };

int tinted(const Pixels& pixels, Tint tint, int top, int bottom) {
    int n = 0;
    // The band is clamped to the picture, so one that lies wholly outside it counts 0 instead of
    // reading past the pixels.
    for (int y = std::max(0, top); y < std::min(bottom, pixels.height); ++y)
        for (int x = 0; x < pixels.width; ++x) {
            int r = (pixels.at(x, y) >> 16) & 0xFF, g = (pixels.at(x, y) >> 8) & 0xFF, b = pixels.at(x, y) & 0xFF;
            // A channel must lead both others by a margin, so greys count as neither: (128, 128,
            // 128) fails both tests, while (0, 0, 255) is blue and (0, 128, 0) green.
            bool blue = b > r + 80 && b > g + 80, green = g > r + 60 && g > b + 60;
            n += (tint == kBlue ? blue : green) ? 1 : 0;
        }
    return n;
}

TEST(EditorColoursTest, ALineCommentIsGreenAndItsKeywordsAreNotBlue) {
    registerAll();
    const std::string source = "// if while return int\nint x; // for\nreturn;\n";
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String("TokenizerCpp"));
    ASSERT_TRUE(tokenizer);
    OutputStreamPtr out = newByteArrayStream();
    out->write(reinterpret_cast<const unsigned char*>(source.data()), 0, static_cast<int>(source.size()));
    SmartObject<TokenizeObject> tokens = makeObject<TokenizeObject>();
    tokens->tokenizeFile(InputStreamPtr(out.get()), tokenizer);
    SmartObject<RowTokenizer> rows = makeObject<RowTokenizer>();
    rows->setTokens(tokens);

    SmartObject<Object> object = globalRuntime()->createObject(String("TextFileEditor"));
    SmartObject<TextFileEditor> editor(static_cast<TextFileEditor*>(object.get()));
    // The editor gets the very bytes that were tokenized, since the tokens describe that text.
    editor->getTextData()->setBytes(reinterpret_cast<const uint8_t*>(source.data()), source.size());
    editor->setRowTokenizer(rows);
    SmartObject<Object> frame = showInNewFrame(editor.get(), 400, 200);
    Pixels pixels = grabComponentPixels(editor.get());
    // Integer division drops a remainder, so the bands below can sit slightly above the true rows,
    // by less than one pixel per row.
    int lineHeight = pixels.height / editor->getRowsPerPage();
    ASSERT_GT(lineHeight, 0);
    EXPECT_GT(tinted(pixels, kGreen, 0, lineHeight), 40) << "the comment line is green";
    EXPECT_EQ(tinted(pixels, kBlue, 0, lineHeight), 0) << "its words are no keywords";
    EXPECT_GT(tinted(pixels, kBlue, lineHeight, 2 * lineHeight), 10) << "int before a comment is blue";
    EXPECT_GT(tinted(pixels, kGreen, lineHeight, 2 * lineHeight), 10) << "the comment after it green";
    EXPECT_GT(tinted(pixels, kBlue, 2 * lineHeight, 3 * lineHeight), 10) << "the next line's keyword is blue";
    grab(editor.get(), "editor-line-comment");
    queryInterfaceOf<Frame>(frame.get(), IID_Frame)->close();
    drainEvents();
}

}  // namespace

}  // namespace EditorColoursTestLocal
