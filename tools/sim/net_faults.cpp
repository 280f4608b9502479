/*
 * Picks at most one connection fault per request, keeping a request count for each device and,
 * under the same index as each rule, its remaining uses and a used flag, which Choose updates as
 * it scans.
 */
#include "sim/net_faults.h"

namespace sim {

NetFaultTable::NetFaultTable(const std::vector<NetFaultRule>& rules)
    : rules_(rules), used_(rules.size(), false) {
    for (const NetFaultRule& rule : rules_) timesLeft_.push_back(rule.trigger.times);
}

std::optional<NetFault> NetFaultTable::Choose(int address, std::optional<int> block) {
    const int request = ++requests_[address];
    std::optional<std::size_t> byBlock;
    std::optional<std::size_t> always;
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        const Trigger& t = rules_[i].trigger;
        if (t.address != address) continue;
        switch (t.when) {
            case Trigger::When::Request:
                if (t.number == request && !used_[i]) {
                    used_[i] = true;
                    return rules_[i].fault;
                }
                break;
            case Trigger::When::Block:
                // Noted, not returned, since a request rule further down the list still wins.
                if (block && t.number == *block && timesLeft_[i] != 0 && !byBlock) byBlock = i;
                break;
            case Trigger::When::Always:
                if (!always) always = i;
                break;
        }
    }
    if (byBlock) {
        // kEveryTime is -1, so an unlimited rule is not counted down and never reaches 0.
        if (timesLeft_[*byBlock] > 0) --timesLeft_[*byBlock];
        return rules_[*byBlock].fault;
    }
    if (always) return rules_[*always].fault;
    return std::nullopt;
}

}  // namespace sim
