// A counter raised for as long as one lives: "while above 0, this is the program's own doing".
#pragma once

namespace marlowen {

class ScopedCount {
public:
    explicit ScopedCount(int& count) : count_(count) { ++count_; }
    ~ScopedCount() { --count_; }
    ScopedCount(const ScopedCount&) = delete;
    ScopedCount& operator=(const ScopedCount&) = delete;

private:
    int& count_;
};

} // namespace marlowen
