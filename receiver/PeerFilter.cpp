/*
 * Turns the configured peers into subnets and tests connecting addresses against them; parse runs
 * once on the setting, allows runs per peer, and a list with no entries admits everyone.
 */
#include "receiver/PeerFilter.h"

#include "common/errors/VarnelError.h"

#include <QRegularExpression>

TPeerFilter TPeerFilter::parse(const QString& text)
{
    TPeerFilter filter;
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    for (const QString& entry : text.split(separators, Qt::SkipEmptyParts)) {
        // A bare address is the network of that one address.
        const QPair<QHostAddress, int> network = QHostAddress::parseSubnet(entry);
        // parseSubnet marks text that is neither with a null address or a negative prefix.
        if (network.first.isNull() || network.second < 0)
            throw EConfigError(
                QStringLiteral("statistics.ini 中 [Receiver] AllowedPeers 的“%1”不是地址或网段。").arg(entry));
        filter.m_networks << network;
    }
    return filter;
}

bool TPeerFilter::allows(const QHostAddress& peer) const
{
    if (m_networks.isEmpty())
        return true;
    QHostAddress address = peer;
    bool mapped = false;
    const quint32 v4 = peer.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(v4);
    for (const auto& network : m_networks) {
        if (address.isInSubnet(network))
            return true;
    }
    return false;
}
