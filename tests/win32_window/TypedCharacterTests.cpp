// Characters typed into the real window of the Windows build arrive as the
// framework takes text everywhere: UTF-8, one character message a byte, as
// the Linux backend delivers SDL's text input. Windows build only: these
// tests post the system's own character messages.
#include "input/InputTestSupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace KLYX {
namespace {

// A key's data as the system gives it with a character: repeat count 1,
// scan code 0x12.
const LPARAM keyData = 0x00120001;

struct SeenCharacter {
    uintptr_t first;
    intptr_t second;
};
std::vector<SeenCharacter> seenCharacters;

// Sees every character message, whether or not the window takes input.
bool RecordCharacters(WindowHandle, uint32_t message, uintptr_t first, intptr_t second)
{
    if (message == WindowMessage::Char)
        seenCharacters.push_back({first, second});
    return false;
}

class TypedCharacterTest : public InputTestSupport::InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        // The listeners are never removed: registered once for the process.
        static bool registered = false;
        if (!registered) {
            AddMessageListener(RecordCharacters);
            registered = true;
        }
        seenCharacters.clear();
    }

    static HWND Window() { return static_cast<HWND>(GetWindowHandle()); }

    static void Post(std::vector<wchar_t> units)
    {
        for (wchar_t unit : units)
            ASSERT_TRUE(PostMessageW(Window(), WM_CHAR, unit, keyData));
    }

    // Takes only the character messages off the queue, so that nothing the
    // display does meanwhile (a change of focus) comes between them.
    static void DispatchCharacters()
    {
        MSG message;
        while (PeekMessageW(&message, Window(), WM_CHAR, WM_CHAR, PM_REMOVE))
            DispatchMessageW(&message);
    }

    static std::vector<uint8_t> SeenBytes()
    {
        std::vector<uint8_t> bytes;
        for (const SeenCharacter& seen : seenCharacters)
            bytes.push_back(static_cast<uint8_t>(seen.first));
        return bytes;
    }
};

TEST_F(TypedCharacterTest, ACharacterBeyondAsciiIsTypedAsItsUtf8Bytes)
{
    // é is in every Western code page; Д and ž are not where the other is.
    Post({L'\u00e9', L'\u0414', L'\u017e'});
    DispatchCharacters();

    EXPECT_EQ(Keyboard::TypedChars(), (std::vector<uint8_t>{0xC3, 0xA9, 0xD0, 0x94, 0xC5, 0xBE}));
    // One message a byte, each with the key data of its character.
    ASSERT_EQ(seenCharacters.size(), 6u);
    for (const SeenCharacter& seen : seenCharacters) {
        EXPECT_LT(seen.first, 0x100u);
        EXPECT_EQ(seen.second, keyData);
    }
}

TEST_F(TypedCharacterTest, ASurrogatePairIsOneCharacterAndAnUnpairedHalfIsNone)
{
    // U+1F600 in two halves; then a second half alone, and first halves that
    // another character follows, before a second half.
    Post({0xD83D, 0xDE00, 0xDE00, L'b', 0xD83D, L'c', 0xDE00, 0xD83D, L'\u00e9', 0xDE00, L'd'});
    DispatchCharacters();

    EXPECT_EQ(Keyboard::TypedChars(), (std::vector<uint8_t>{0xF0, 0x9F, 0x98, 0x80, 'b', 'c', 0xC3, 0xA9, 'd'}));
}

TEST_F(TypedCharacterTest, AsciiAndControlCharactersStayOneMessageAsTheyCame)
{
    Post({L'a', L'Z', L'~', L'\b', L'\t', L'\r', 0x1B});
    DispatchCharacters();

    // The keyboard takes Return as a new line.
    EXPECT_EQ(Keyboard::TypedChars(), (std::vector<uint8_t>{'a', 'Z', '~', '\b', '\t', '\n', 0x1B}));
    EXPECT_EQ(SeenBytes(), (std::vector<uint8_t>{'a', 'Z', '~', '\b', '\t', '\r', 0x1B}));
}

TEST_F(TypedCharacterTest, TheWindowsPumpTakesCharactersWhole)
{
    // Taken off the queue in the ANSI code page, Д would become a question
    // mark before the window saw it.
    Post({L'\u0414', L'\u00e9'});
    PumpWindowMessages();

    // Recorded beside the keyboard, which the display may have made
    // inactive meanwhile.
    EXPECT_EQ(SeenBytes(), (std::vector<uint8_t>{0xD0, 0x94, 0xC3, 0xA9}));
}

}  // namespace
}  // namespace KLYX
