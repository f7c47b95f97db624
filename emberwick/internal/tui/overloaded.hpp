#pragma once
// The usual visitor of a variant built from lambdas.

namespace emberwick::tui {

template <typename... Fs>
struct overloaded : Fs... {
    using Fs::operator()...;
};

}  // namespace emberwick::tui
