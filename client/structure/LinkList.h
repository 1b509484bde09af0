#pragma once
// An ordered list with a cursor, for items waiting to be placed in a tree:
// append, reset before the first entry, advance, read the current entry,
// and remove it, after which the cursor stands on the entry before it (so
// the next advance reaches the entry that followed).

#include <iterator>
#include <list>

template <typename T> class TLinkList {
public:
    void Append(T value) { m_items.push_back(std::move(value)); }
    void Reset()
    {
        m_cursor = m_items.end();
        m_beforeFirst = true;
    }
    // Moves to the next entry; false when there is none.
    bool Next()
    {
        if (m_beforeFirst) {
            m_beforeFirst = false;
            m_cursor = m_items.begin();
        } else if (m_cursor != m_items.end()) {
            ++m_cursor;
        }
        return m_cursor != m_items.end();
    }
    T& Current() { return *m_cursor; }
    void RemoveCurrent()
    {
        if (m_cursor == m_items.begin()) {
            m_items.erase(m_cursor);
            Reset();
        } else {
            auto before = std::prev(m_cursor);
            m_items.erase(m_cursor);
            m_cursor = before;
        }
    }
    bool IsEmpty() const { return m_items.empty(); }
    int Count() const { return int(m_items.size()); }
    void Clear()
    {
        m_items.clear();
        Reset();
    }

private:
    std::list<T> m_items;
    typename std::list<T>::iterator m_cursor = m_items.end();
    bool m_beforeFirst = true;
};
