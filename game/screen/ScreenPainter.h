#pragma once
// Draws the start screen, and what a match shows in the window beside its
// picture (the score, a pause), onto the traced frame before it is shown:
// text on shaded panels, sized to the window so that it stays readable from
// the smallest window to a full screen.
//
// Threads: main thread only, like the frame it draws on.
#include "game/render/FrameImage.h"
#include "game/render/ScreenText.h"
#include "game/screen/StartScreen.h"

#include <string>
#include <vector>

// What a match shows over its picture: the score at the top, and a notice
// in the middle while it waits (empty for none).
struct MatchOverlay {
    std::string score;
    std::string notice;
};

class ScreenPainter {
public:
    ScreenPainter();

    void DrawStartScreen(FrameImage& image, const StartScreen& screen);
    void DrawMatch(FrameImage& image, const MatchOverlay& overlay);

    // The hint under the final score.
    static const char* const playAgainHint;

private:
    struct Line {
        std::string text;
        TextColour colour;
        bool bold = false;
        bool field = false;     // a text field, with its caret
        bool selected = false;  // the chosen entry of a list
    };

    std::vector<Line> LinesOf(const StartScreen& screen, int32_t textHeight, int32_t width);
    void Wrap(std::vector<Line>& lines, const std::string& text, TextColour colour, int32_t textHeight,
              int32_t width);
    void DrawPanel(FrameImage& image, std::vector<Line> lines, int32_t textHeight, const std::string& hint);

    ScreenFont regular;
    ScreenFont bold;
};

// The text a window shows for each size: a line's height in pixels.
int32_t ScreenTextHeight(const FrameImage& image);
