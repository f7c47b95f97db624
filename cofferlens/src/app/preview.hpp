#pragma once
// `v`: the first bytes of the selected file, read with `restic dump` in the background and
// shown in a text overlay.

#include <cstdint>
#include <optional>
#include <string>

#include "cofferlens/src/app/overlay.hpp"
#include "cofferlens/src/restic/dump.hpp"

namespace cofferlens::app {

class App;

// A preview being read.
struct PreviewRunning {
    std::string snapshot_id;
    std::string path;  // as restic listed it
    std::optional<std::uint64_t> size;
};

// Key v on a file of the shown tree: starts reading it (or says why not).
void start_preview(App& app);

// Esc while it is read: stops restic.
void cancel_preview(App& app);

// The bytes (or the failure) arrived: the overlay opens, unless that preview was cancelled.
void show_preview(App& app, const std::string& snapshot_id, const std::string& path,
                  std::expected<restic::DumpedStart, std::string> result);

// The overlay of a read file: its name, its size and how much is shown in the title; text
// lines, or a hex dump when the bytes are binary (preview_text.hpp).
Overlay preview_overlay(std::string_view path, std::optional<std::uint64_t> size, const restic::DumpedStart& dumped);

}  // namespace cofferlens::app
