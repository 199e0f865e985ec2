#include "game/screen/ScreenPainter.h"

#include "game/match/PlayerName.h"
#include "game/match/WindowTitle.h"
#include "game/screen/FailureAdvice.h"

#include "klyx/base/Utf8.h"

#include <algorithm>
#include <utility>

namespace {

const TextColour plainText{235, 235, 235};
const TextColour titleText{255, 255, 255};
const TextColour chosenText{255, 214, 90};
const TextColour hintText{170, 176, 186};
const TextColour adviceText{255, 190, 150};

// How dark the panels behind the text are: the table shows through, the
// text stays readable over its brightest highlight.
constexpr uint8_t panelOpacity = 175;
constexpr uint8_t fieldOpacity = 60;    // a field, lighter than its panel
constexpr uint8_t chosenOpacity = 40;   // the bar behind the chosen entry

// Titles are this much larger than the text, hints this much smaller.
constexpr int32_t titleScalePercent = 150;
constexpr int32_t hintScalePercent = 80;

// The lines of the set-up shown at most: the latest.
constexpr size_t shownSetupLines = 8;

const TextColour white{255, 255, 255};

int32_t Scaled(int32_t height, int32_t percent)
{
    return std::max<int32_t>(1, height * percent / 100);
}

// The last `count` lines, each repeated line only where it came last: a
// join that keeps trying shows its attempt and its failure once.
std::vector<std::string> LatestOfEach(const std::vector<std::string>& lines, size_t count)
{
    std::vector<std::string> latest;
    for (auto line = lines.rbegin(); line != lines.rend() && latest.size() < count; ++line) {
        if (std::find(latest.begin(), latest.end(), *line) == latest.end())
            latest.insert(latest.begin(), *line);
    }
    return latest;
}

// How wide a line of a panel may be: the window less the panel's margins,
// half a line outside and a line inside on each side.
int32_t LineWidth(const FrameImage& image, int32_t textHeight)
{
    return static_cast<int32_t>(image.width) - 3 * textHeight;
}

const char* HintOf(const StartScreen& screen)
{
    switch (screen.page) {
    case ScreenPage::Menu:
        return "Up/Down: choose \u2014 Enter: start \u2014 Esc: quit";
    case ScreenPage::HostName:
        return "Enter: host \u2014 Esc: back";
    case ScreenPage::JoinName:
        return "Enter: next \u2014 Esc: back";
    case ScreenPage::JoinAddress:
        return "Enter: join \u2014 Esc: back";
    case ScreenPage::Connecting:
        if (screen.failed)
            return "Enter or Esc: back";
        return screen.stopping ? "" : "Esc: back";
    case ScreenPage::MatchOver:
        return ScreenPainter::playAgainHint;
    }
    return "";
}

}  // namespace

const char* const ScreenPainter::playAgainHint = "Enter: play again \u2014 Esc: quit";

int32_t ScreenTextHeight(const FrameImage& image)
{
    // About twenty lines to the window's height: 20 pixels in the 400 x 400
    // window, and never so small that it cannot be read.
    return std::clamp<int32_t>(static_cast<int32_t>(image.height) / 20, 12, 72);
}


ScreenPainter::ScreenPainter() : regular(FontWeight::Regular), bold(FontWeight::Bold) {}

void ScreenPainter::Wrap(std::vector<Line>& lines, const std::string& text, TextColour colour, int32_t textHeight,
                         int32_t width)
{
    // Breaks at blanks; a word wider than the line is broken where it must.
    std::string line;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t blank = std::min(text.find(' ', at), text.size());
        const std::string word = text.substr(at, blank - at);
        const std::string longer = line.empty() ? word : line + " " + word;
        if (line.empty() || regular.TextWidth(longer, textHeight) <= width) {
            line = longer;
        } else {
            lines.push_back({line, colour});
            line = word;
        }
        while (regular.TextWidth(line, textHeight) > width && line.size() > 1) {
            size_t cut = line.size() - 1;
            while (cut > 1 && regular.TextWidth(line.substr(0, cut), textHeight) > width)
                --cut;
            // Not inside a character.
            while (cut > 1 && KLYX::IsUtf8Continuation(line[cut]))
                --cut;
            lines.push_back({line.substr(0, cut), colour});
            line = line.substr(cut);
        }
        at = blank + 1;
    }
    if (!line.empty())
        lines.push_back({line, colour});
}

std::vector<ScreenPainter::Line> ScreenPainter::LinesOf(const StartScreen& screen, int32_t textHeight, int32_t width)
{
    std::vector<Line> lines;
    auto title = [&](const std::string& text) { lines.push_back({text, titleText, true}); };
    auto text = [&](const std::string& text, TextColour colour = plainText) {
        Wrap(lines, text, colour, textHeight, width);
    };
    auto field = [&](const std::string& text) { lines.push_back({text, white, false, true}); };
    const std::string name = PrintableName(screen.name);

    switch (screen.page) {
    case ScreenPage::Menu:
        title(gameTitle);
        for (int choice = 0; choice < menuChoiceCount; ++choice) {
            const bool chosen = static_cast<int>(screen.selected) == choice;
            lines.push_back({MenuChoiceText(static_cast<MenuChoice>(choice)), chosen ? chosenText : plainText, false,
                             false, chosen});
        }
        break;
    case ScreenPage::HostName:
        title("Host a network match");
        text("Your name:");
        field(name);
        break;
    case ScreenPage::JoinName:
        title("Join a network match");
        text("Your name:");
        field(name);
        break;
    case ScreenPage::JoinAddress:
        title("Join a network match");
        text("The other player's address or invite code:");
        field(PrintableName(screen.address));
        text("For example 203.0.113.7, 203.0.113.7:40123 or +K7QMX-P3DRT", hintText);
        break;
    case ScreenPage::Connecting: {
        title((screen.hosting ? "Hosting as " : "Joining as ") + name);
        for (const std::string& line : LatestOfEach(screen.lines, shownSetupLines))
            text(PrintableName(line));
        // What to do about the latest trouble, also while the set-up goes
        // on (a join that keeps trying, a host without an invite code).
        const std::string advice = FailureAdvice(screen.lines);
        if (screen.stopping)
            text("Stopping\u2026", hintText);
        else if (!advice.empty())
            text(advice, adviceText);
        else if (screen.failed)
            text("The network match could not be set up.", adviceText);
        if (screen.hosting && !screen.failed && !screen.stopping)
            text("Waiting for the other player\u2026", chosenText);
        break;
    }
    case ScreenPage::MatchOver: {
        title("Match over");
        for (const std::string& line : screen.outcome)
            text(PrintableName(line));
        const std::string advice = FailureAdvice(screen.outcome);
        if (!advice.empty())
            text(advice, adviceText);
        break;
    }
    }
    return lines;
}

void ScreenPainter::DrawPanel(FrameImage& image, std::vector<Line> lines, int32_t textHeight, const std::string& hint)
{
    const auto imageWidth = static_cast<int32_t>(image.width);
    const auto imageHeight = static_cast<int32_t>(image.height);
    const int32_t margin = textHeight;
    const int32_t titleHeight = Scaled(textHeight, titleScalePercent);
    const int32_t hintHeight = Scaled(textHeight, hintScalePercent);

    auto heightOf = [&](const Line& line) {
        return line.bold ? bold.LineHeight(titleHeight) + textHeight / 2 : regular.LineHeight(textHeight);
    };
    int32_t contentHeight = hint.empty() ? 0 : textHeight / 2 + regular.LineHeight(hintHeight);
    for (const Line& line : lines)
        contentHeight += heightOf(line);
    // Too many lines for the window: the oldest after the title give way,
    // the latest (and the advice at the end) stay.
    const size_t firstBody = !lines.empty() && lines.front().bold ? 1 : 0;
    while (contentHeight + 2 * margin > imageHeight && lines.size() > firstBody + 1) {
        contentHeight -= heightOf(lines[firstBody]);
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(firstBody));
    }

    const ScreenRect panel{margin / 2, std::max(margin / 2, (imageHeight - contentHeight) / 2 - margin),
                           imageWidth - margin, contentHeight + 2 * margin};
    ShadeRect(image, panel, panelOpacity);

    const int32_t left = panel.left + margin;
    const int32_t lineWidth = LineWidth(image, textHeight);
    int32_t top = panel.top + margin;
    for (const Line& line : lines) {
        const int32_t height = heightOf(line);
        if (line.bold) {
            const int32_t width = bold.TextWidth(line.text, titleHeight);
            bold.DrawText(image, left + std::max(0, (lineWidth - width) / 2), top, titleHeight, line.text,
                          line.colour);
            top += height;
            continue;
        }
        if (line.selected)
            ShadeRect(image, {left - textHeight / 2, top, lineWidth + textHeight, height}, chosenOpacity, white);
        if (line.field) {
            ShadeRect(image, {left - textHeight / 4, top, lineWidth + textHeight / 2, height}, fieldOpacity, white);
            // The caret after the text, where the next character goes.
            regular.DrawText(image, left, top, textHeight, line.text + "|", line.colour);
        } else {
            regular.DrawText(image, left, top, textHeight, (line.selected ? "\u203A " : "  ") + line.text,
                             line.colour);
        }
        top += height;
    }
    if (!hint.empty()) {
        top += textHeight / 2;
        const int32_t width = regular.TextWidth(hint, hintHeight);
        regular.DrawText(image, left + std::max(0, (lineWidth - width) / 2), top, hintHeight, hint, hintText);
    }
}

void ScreenPainter::DrawStartScreen(FrameImage& image, const StartScreen& screen)
{
    if (image.width == 0 || image.height == 0)
        return;
    const int32_t textHeight = ScreenTextHeight(image);
    DrawPanel(image, LinesOf(screen, textHeight, std::max(LineWidth(image, textHeight), textHeight)), textHeight,
              HintOf(screen));
}

void ScreenPainter::DrawMatch(FrameImage& image, const MatchOverlay& overlay)
{
    if (image.width == 0 || image.height == 0)
        return;
    const int32_t textHeight = ScreenTextHeight(image);
    const auto imageWidth = static_cast<int32_t>(image.width);
    if (!overlay.score.empty()) {
        // A strip at the top, out of the way of the table's ends where the
        // paddles play.
        const int32_t width = bold.TextWidth(overlay.score, textHeight);
        const int32_t height = bold.LineHeight(textHeight);
        const int32_t left = std::max(0, (imageWidth - width) / 2);
        ShadeRect(image, {left - textHeight / 2, textHeight / 4, width + textHeight, height + textHeight / 4},
                  panelOpacity / 2);
        bold.DrawText(image, left, textHeight / 4 + textHeight / 8, textHeight, overlay.score, titleText);
    }
    if (!overlay.notice.empty()) {
        std::vector<Line> lines;
        Wrap(lines, overlay.notice, chosenText, textHeight, LineWidth(image, textHeight));
        DrawPanel(image, std::move(lines), textHeight, "");
    }
}
