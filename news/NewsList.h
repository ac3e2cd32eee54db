// The week's events in append order. The list owns its items; readers address them by index and
// must not keep a reference across a Clear or a merge.
#pragma once

#include "news/TNewsItem.h"

#include <vector>

class NewsList
{
public:
    int Count() const { return static_cast<int>(Items.size()); }
    TNewsItem& Item(int index) { return Items.at(static_cast<size_t>(index)); }
    const TNewsItem& Item(int index) const { return Items.at(static_cast<size_t>(index)); }
    void Append(TNewsItem item) { Items.push_back(std::move(item)); }
    void Reserve(int count) { Items.reserve(static_cast<size_t>(count)); }
    void Clear() { std::vector<TNewsItem>().swap(Items); }

    auto begin() { return Items.begin(); }
    auto end() { return Items.end(); }
    auto begin() const { return Items.begin(); }
    auto end() const { return Items.end(); }

private:
    std::vector<TNewsItem> Items;
};
