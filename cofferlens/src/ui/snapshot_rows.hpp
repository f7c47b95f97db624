#pragma once
// The snapshot list's rows: columns id, time, host and tags, as many as the width allows.

#include <cstddef>
#include <vector>

#include "cofferlens/src/restic/records.hpp"
#include "termkit/widgets/list.hpp"

namespace cofferlens::ui {

// Which columns a list `width` columns wide shows. The id always; the time only whole; the
// host and the tags as room allows: as it narrows the tags go first, then the time's seconds,
// then the host, then the time.
struct SnapshotColumns {
    bool time = false;
    bool seconds = false;
    int host_width = 0;  // 0: no host column
    int tags_width = 0;  // 0: no tags column
};

// `host_width` is the widest host name to show (display columns).
SnapshotColumns snapshot_columns(int width, int host_width);

// Rows [first, last) of `snapshots`, each `width` columns at most.
std::vector<termkit::widgets::ListItem> snapshot_rows(const std::vector<restic::Snapshot>& snapshots, std::size_t first,
                                                      std::size_t last, int width);

}  // namespace cofferlens::ui
