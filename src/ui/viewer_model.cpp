#include "ui/viewer_model.h"

#include <QBrush>
#include <QColor>
#include <QFont>

namespace {

QString Hex(std::uint8_t value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

std::uint8_t DataByte(const ArchiveRecord& record, int column) {
    switch (column) {
        case ArchiveTableModel::kData0:
            return record.Data0;
        case ArchiveTableModel::kData1:
            return record.Data1;
        default:
            break;
    }
    return record.Data7;
}

bool IsDataColumn(int column) {
    return column == ArchiveTableModel::kData0 || column == ArchiveTableModel::kData1 ||
           column == ArchiveTableModel::kData7;
}

QString StateTip(SlotState state) {
    switch (state) {
        case SlotState::Valid:
            return QStringLiteral("Запись с верным временем");
        case SlotState::Invalid:
            return QStringLiteral(
                "Время записи неверно: час больше 23, минута или секунда больше 59, день или "
                "месяц 0");
        case SlotState::Marker:
            return QStringLiteral(
                "Маркер конца: первый байт FF в одном из четырех слотов после самой новой записи");
        case SlotState::Empty:
            break;
    }
    return QStringLiteral("В слот еще ничего не записано");
}

QVariant SortValue(const WalkRow& row, int column) {
    switch (column) {
        case ArchiveTableModel::kNumber:
            return row.position;
        case ArchiveTableModel::kSlot:
            return row.slot;
        case ArchiveTableModel::kTime:
            return kRingSlots + 1 - row.position;
        case ArchiveTableModel::kState:
            return static_cast<int>(row.state);
        default:
            break;
    }
    return DataByte(row.record, column);
}

}  // namespace

QString StateText(SlotState state) {
    switch (state) {
        case SlotState::Valid:
            return QStringLiteral("запись");
        case SlotState::Invalid:
            return QStringLiteral("неверная запись");
        case SlotState::Marker:
            return QStringLiteral("маркер конца");
        case SlotState::Empty:
            break;
    }
    return QStringLiteral("пустой слот");
}

void ArchiveTableModel::SetRows(std::vector<WalkRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int ArchiveTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ArchiveTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ArchiveTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const WalkRow& row = rows_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            switch (column) {
                case kNumber:
                case kSlot:
                    return SortValue(row, column);  // shown as they sort
                case kTime:
                    return QString::fromStdString(row.timeKey);
                case kState:
                    return StateText(row.state);
                default:
                    return Hex(DataByte(row.record, column));
            }
        case kSortRole:
            return SortValue(row, column);
        case Qt::ToolTipRole:
            if (IsDataColumn(column)) return QString::number(DataByte(row.record, column));
            if (column == kState) return StateTip(row.state);
            return {};
        case Qt::TextAlignmentRole:
            if (column == kTime || column == kState) {
                return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
            }
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            // Only records stand out; what is not one is set apart in grey.
            if (row.state == SlotState::Valid) return {};
            return QBrush(row.state == SlotState::Empty ? QColor(160, 160, 160)
                                                        : QColor(110, 110, 110));
        case Qt::FontRole:
            if (row.state == SlotState::Valid) return {};
            {
                QFont font;
                font.setItalic(true);
                return font;
            }
        default:
            return {};
    }
}

QVariant ArchiveTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    struct Header {
        const char* title;
        const char* tip;  // none for the state column, whose cells explain themselves
    };
    static constexpr const char* kDataTip =
        "Байт записи в шестнадцатеричном виде; десятичное значение — в подсказке";
    // In the order of Column.
    static constexpr Header kHeaders[] = {
        {"№", "Номер записи: 1 — самая новая"},
        {"Слот", "Слот кольца в файле, от 0 до 1023"},
        {"Время",
         "Часы, минуты, секунды, день и месяц записи. Год не хранится, поэтому сортировка по "
         "времени идет в порядке кольца"},
        {"Data0", kDataTip},
        {"Data1", kDataTip},
        {"Data7", kDataTip},
        {"Состояние", nullptr},
    };
    static_assert(std::size(kHeaders) == kColumnCount, "a header for each column");

    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return {};
    const Header& header = kHeaders[section];
    if (role == Qt::DisplayRole) return QString::fromUtf8(header.title);
    if (role == Qt::ToolTipRole && header.tip != nullptr) return QString::fromUtf8(header.tip);
    return {};
}
