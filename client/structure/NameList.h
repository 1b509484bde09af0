#pragma once
// An ordered list of entries under names. Names compare without regard to
// letter case; entries keep the order in which they were added and a lookup
// returns the first entry of that name. The list does not own its entries.

#include <QHash>
#include <QString>

#include <vector>

template <typename T> class TNameList {
public:
    void add(const QString& name, T* item)
    {
        const QString key = name.toUpper();
        m_entries.push_back({key, item});
        if (!m_firstIndex.contains(key))
            m_firstIndex.insert(key, int(m_entries.size()) - 1);
    }

    int indexOf(const QString& name) const { return m_firstIndex.value(name.toUpper(), -1); }
    T* find(const QString& name) const
    {
        const int i = indexOf(name);
        return i < 0 ? nullptr : m_entries[size_t(i)].item;
    }
    bool contains(const QString& name) const { return indexOf(name) >= 0; }

    // Removes every entry of that name.
    void remove(const QString& name)
    {
        removeIf([key = name.toUpper()](const QString& k, T*) { return k == key; });
    }
    // Removes every entry holding this item.
    void removeItem(const T* item)
    {
        removeIf([item](const QString&, T* i) { return i == item; });
    }

    int count() const { return int(m_entries.size()); }
    T* at(int i) const { return m_entries[size_t(i)].item; }
    const QString& nameAt(int i) const { return m_entries[size_t(i)].name; }
    void insert(int index, const QString& name, T* item)
    {
        m_entries.insert(m_entries.begin() + index, {name.toUpper(), item});
        reindex();
    }
    void clear()
    {
        m_entries.clear();
        m_firstIndex.clear();
    }

private:
    struct Entry {
        QString name;
        T* item;
    };

    template <typename Pred> void removeIf(Pred pred)
    {
        const size_t before = m_entries.size();
        std::erase_if(m_entries, [&](const Entry& e) { return pred(e.name, e.item); });
        if (m_entries.size() != before)
            reindex();
    }
    void reindex()
    {
        m_firstIndex.clear();
        for (int i = 0; i < int(m_entries.size()); ++i)
            if (!m_firstIndex.contains(m_entries[size_t(i)].name))
                m_firstIndex.insert(m_entries[size_t(i)].name, i);
    }

    std::vector<Entry> m_entries;
    QHash<QString, int> m_firstIndex;
};
