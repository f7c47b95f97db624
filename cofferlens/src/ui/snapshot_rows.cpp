#include "cofferlens/src/ui/snapshot_rows.hpp"

#include <algorithm>
#include <string>

#include "cofferlens/src/app/format.hpp"
#include "cofferlens/src/app/palette.hpp"
#include "termkit/core/text.hpp"
#include "termkit/core/truncate.hpp"

namespace cofferlens::ui {
namespace {

constexpr int id_width = 8;
constexpr int gap = 2;
constexpr int time_width = 19;  // "2024-05-01 12:34:56"
constexpr int short_time_width = 16;
constexpr int max_host_width = 16;
constexpr int min_tags_width = 6;

std::string joined_tags(const std::vector<std::string>& tags) {
    std::string out;
    for (const auto& tag : tags) {
        if (!out.empty()) out += ",";
        out += tag;
    }
    return out;
}

}  // namespace

SnapshotColumns snapshot_columns(int width, int host_width) {
    host_width = std::min(host_width, max_host_width);
    // The layouts in order of preference: tags go first, then the seconds, then the host.
    struct Candidate {
        bool seconds, host, tags;
    };
    constexpr Candidate candidates[] = {{true, true, true},   {false, true, true},  {true, true, false},
                                        {false, true, false}, {true, false, false}, {false, false, false}};
    for (const auto& c : candidates) {
        if (c.host && host_width == 0) continue;
        int used = id_width + gap + (c.seconds ? time_width : short_time_width);
        if (c.host) used += gap + host_width;
        if (c.tags) used += gap + min_tags_width;
        if (used > width) continue;
        return {true, c.seconds, c.host ? host_width : 0, c.tags ? width - used + min_tags_width : 0};
    }
    return {};
}

std::vector<termkit::widgets::ListItem> snapshot_rows(const std::vector<restic::Snapshot>& snapshots, std::size_t first,
                                                      std::size_t last, int width) {
    using termkit::widgets::Line;
    using termkit::widgets::Span;
    // The host column is as wide as the widest host in view, so it does not depend on the
    // length of the list.
    int host_width = 0;
    for (std::size_t i = first; i < last; ++i) {
        host_width = std::max(host_width, termkit::core::display_width(termkit::core::sanitize(snapshots[i].hostname)));
    }
    const SnapshotColumns columns = snapshot_columns(width, host_width);
    std::vector<termkit::widgets::ListItem> items;
    items.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) {
        const restic::Snapshot& s = snapshots[i];
        std::vector<Span> spans;
        spans.emplace_back(termkit::core::fit(termkit::core::sanitize(s.short_id), id_width), palette::yellow);
        if (columns.time) {
            spans.emplace_back(std::string(gap, ' '));
            spans.emplace_back(app::format_time(s.time, columns.seconds), palette::grey);
        }
        if (columns.host_width > 0) {
            spans.emplace_back(std::string(gap, ' '));
            spans.emplace_back(termkit::core::fit(termkit::core::sanitize(s.hostname), columns.host_width));
        }
        if (columns.tags_width > 0 && !s.tags.empty()) {
            spans.emplace_back(std::string(gap, ' '));
            spans.emplace_back(
                termkit::core::truncate(termkit::core::sanitize(joined_tags(s.tags)), columns.tags_width),
                palette::cyan);
        }
        items.emplace_back(Line(std::move(spans)));
    }
    return items;
}

}  // namespace cofferlens::ui
