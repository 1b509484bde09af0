#pragma once
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

// The peers a receiver serves: addresses and networks, or every peer.
class TPeerFilter {
public:
    // text: addresses ("192.168.1.5") and networks ("10.0.0.0/8",
    // "fd00::/8") separated by commas or blanks; an empty text lets every
    // peer in. Throws EConfigError naming an entry that is neither.
    static TPeerFilter parse(const QString& text);

    bool allowsEveryPeer() const { return m_networks.isEmpty(); }
    // An IPv4 peer seen through an IPv6 socket (::ffff:a.b.c.d) counts as
    // the IPv4 address it is.
    bool allows(const QHostAddress& peer) const;

private:
    QList<QPair<QHostAddress, int>> m_networks;
};
