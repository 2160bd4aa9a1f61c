/*
 * Pins down the plain value types of the window layer: how a colour packs its channels, how fonts,
 * rectangles and dimensions compare and print, and how events carry their codes.
 */
#include <gtest/gtest.h>

#include "larkwin/Events.h"
#include "larkwin/Values.h"

namespace ValuesTestLocal {

TEST(ValuesTest, ColoursAreBlueGreenRed) {
    // Red is the lowest byte and green the next, so 0x8000 holds green 0x80, and (1, 2, 3) packs
    // to 0x030201.
    EXPECT_EQ(Color(0x80).getRed(), 0x80);  // dark red
    EXPECT_EQ(Color(0x8000).getGreen(), 0x80);
    EXPECT_EQ(Color(1, 2, 3).getValue(), 0x030201u);
    EXPECT_EQ(Color::white.getValue(), 0xFFFFFFu);
    EXPECT_EQ(Color::red, Color(0xFF));
    // Bits above the three channels are dropped on construction.
    EXPECT_EQ(Color(0xFF123456).getValue(), 0x123456u);
}

TEST(ValuesTest, ValueObjectsCompareByValue) {
    Font a(String("MS Sans Serif"), Font::PLAIN, 9), b(String("MS Sans Serif"), Font::PLAIN, 9);
    Font bold(String("MS Sans Serif"), Font::BOLD, 9);
    EXPECT_TRUE(a.equals(&b));
    EXPECT_FALSE(a.equals(&bold));
    EXPECT_STREQ(a.getName().c_str(), "MS Sans Serif");
    EXPECT_STREQ(bold.toString().c_str(), "MS Sans Serif,1,9");
    RectangleOb r(50, 20, 880, 680), same(r);
    EXPECT_TRUE(r.equals(&same));
    // An object of another type is simply unequal.
    EXPECT_FALSE(r.equals(&a));
    EXPECT_STREQ(r.toString().c_str(), "Rectangle[x=50,y=20,width=880,height=680]");
    EXPECT_TRUE(r.contains(50, 20));
    // The right edge is exclusive: 50 + 880 = 930 is already outside.
    EXPECT_FALSE(r.contains(930, 20));
    Dimension d(3, 4), e(3, 4);
    EXPECT_TRUE(d.equals(&e));
}

TEST(ValuesTest, InputEventsCarryCodesAndConsume) {
    KeyEvent key(nullptr, KeyEvent::KEY_PRESSED, 5, InputEvent::CTRL_MASK, KeyEvent::VK_F3, KeyEvent::CHAR_UNDEFINED);
    EXPECT_EQ(key.getKeyCode(), 114);
    EXPECT_EQ(key.getID(), 401);
    EXPECT_TRUE(key.isControlDown());
    EXPECT_FALSE(key.isConsumed());
    key.consume();
    EXPECT_TRUE(key.isConsumed());
    ActionEvent action(nullptr, ActionEvent::ACTION_PERFORMED, String("57600"));
    EXPECT_STREQ(action.toString().c_str(), "ActionEvent[1001,57600]");
}

}  // namespace ValuesTestLocal
