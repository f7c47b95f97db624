/*
 * Derives the shared styles from the palette, once, and applies styles to raw text. The text
 * helpers take only a style's text attributes, while borders, padding and width belong to the
 * block styles.
 */
#include "emberwick/internal/tui/styles.hpp"

namespace emberwick::tui {

using termkit::elm::Style;

namespace {

// Each chain starts from the const `none`, so no attribute of one style carries over into the
// next.
Styles buildStyles() {
    const Style none;
    Styles s;
    s.panelStyle = none.border(termkit::elm::doubleBorderGlyphs()).borderForeground(colorBorder).padding(0, 1);
    s.bannerStyle = none.bold().foreground(colorBanner);
    s.labelStyle = none.bold().foreground(colorPrimary);
    s.activeTabStyle = none.bold().foreground(colorActiveTabText).background(colorPrimary).padding(0, 1);
    s.inactiveTabStyle = none.foreground(colorMuted).padding(0, 1);
    s.valueStyle = none.foreground(colorPrimary);
    s.warnStyle = none.foreground(colorWarn);
    s.errorStyle = none.foreground(colorError);
    s.mutedStyle = none.foreground(colorMuted);
    s.barFilledStyle = none.foreground(colorPrimary);
    s.barEmptyStyle = none.foreground(colorBarTrack);
    return s;
}

}  // namespace

// A function-local static is initialised once even with concurrent first calls, and the reference
// stays valid until the program's static objects are destroyed.
const Styles& styles() {
    static const Styles shared = buildStyles();
    return shared;
}

Style messageBoxStyle() { return Style().padding(2, 4); }

Style widePanelStyle(int terminalWidth) { return styles().panelStyle.width(terminalWidth - 4); }

termkit::elm::StyledText styled(const Style& style, std::string_view raw) {
    return termkit::elm::StyledText(raw, style.textStyle());
}

termkit::elm::StyledText styledLine(const Style& style, std::string_view raw) {
    return termkit::elm::StyledText::singleLine(raw, style.textStyle());
}

}  // namespace emberwick::tui
