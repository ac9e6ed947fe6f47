#include "ui/PlayList.h"

#include "playback/Player.h"
#include "source/ContainerTrailer.h"
#include "ui/CommandId.h"

#include <QAction>
#include <QFile>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// Entries after the tracks: a separator and "Open File(s)".
constexpr int kEntriesAfterTracks = 2;
// The extension the play list takes for plain files, compared on exactly this many characters.
constexpr char kMp3Extension[] = "mp3";
constexpr std::size_t kExtensionLength = 3;

QByteArray pathBytes(const std::string& path) {
    return QByteArray(path.data(), static_cast<qsizetype>(path.size()));
}

// What the item shows: the path in the user's encoding, "&" kept literal.
QString itemText(const std::string& path) {
    QString text = QFile::decodeName(pathBytes(path));
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    return text;
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool hasMp3Extension(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return false;
    }
    std::string extension = path.substr(dot + 1, kExtensionLength);
    for (char& c : extension) {
        c = asciiLower(c);
    }
    return extension == kMp3Extension;
}

bool isRegularFile(const std::string& path) {
    std::error_code error; // a path that cannot be looked at is no regular file
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

bool isAcceptableTrackFile(const std::string& path) {
    if (path.empty() || !isRegularFile(path)) {
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    // Executables carry no extension here, so a wrapped player file is known by its trailer
    // alone; anything else must be named like an MP3.
    const bool accepted = isWrappedPlayerFile(file) || hasMp3Extension(path);
    std::fclose(file);
    return accepted;
}

PlayList::PlayList(Player& owningPlayer, std::function<bool(const std::string&)> openTrackStep,
                   std::function<void(int commandId)> onCommand)
    : player(owningPlayer), openTrack(std::move(openTrackStep)) {
    const auto addCommand = [&onCommand](QMenu& menu, const char* text, int id) {
        QAction* action = menu.addAction(QString::fromLatin1(text));
        QObject::connect(action, &QAction::triggered, &menu, [onCommand, id] { onCommand(id); });
    };
    addCommand(trackMenu, "Play This Item", command::kPlayThisItem);
    trackMenu.addSeparator();
    addCommand(trackMenu, "Move Up", command::kMoveUp);
    addCommand(trackMenu, "Move Down", command::kMoveDown);
    addCommand(trackMenu, "Move To Top", command::kMoveToTop);
    addCommand(trackMenu, "Move To Bottom", command::kMoveToBottom);
    addCommand(trackMenu, "Remove From The Play List", command::kRemoveItem);
    trackMenu.addSeparator();
    addCommand(trackMenu, "Save to original mp3", command::kSaveOriginalMp3);

    listMenu.addSeparator();
    addCommand(listMenu, "Open File(s)", command::kOpenFiles);

    QObject::connect(&listMenu, &QMenu::aboutToShow, &listMenu,
                     [this] { onMenuPopup(&listMenu, 0); });
    // The shared item menu does not know which track opened it: the track item is highlighted
    // just before its submenu opens, so the highlight names the position.
    QObject::connect(&listMenu, &QMenu::hovered, &listMenu, [this](QAction* action) {
        const int position = static_cast<int>(listMenu.actions().indexOf(action));
        if (position >= 0 && position < trackCount()) {
            onMenuPopup(&trackMenu, position);
        }
    });
}

PlayList::~PlayList() {
    // Track items refer to the shared item menu; they go first.
    for (int i = trackCount() - 1; i >= 0; --i) {
        delete trackAction(i);
    }
}

QAction* PlayList::trackAction(int i) const {
    return listMenu.actions().at(i);
}

int PlayList::trackCount() const {
    return static_cast<int>(listMenu.actions().size()) - kEntriesAfterTracks;
}

std::string PlayList::trackPath(int i) const {
    if (i < 0 || i >= trackCount()) {
        return {};
    }
    return trackAction(i)->data().toByteArray().toStdString();
}

std::optional<int> PlayList::indexOfCurrentTrack() const {
    const std::string current = player.path();
    for (int i = 0; i < trackCount(); ++i) {
        if (trackPath(i) == current) {
            return i;
        }
    }
    return std::nullopt;
}

std::string PlayList::selectedTrackPath() const {
    return trackPath(selected);
}

bool PlayList::addToPlayList(const std::string& path) {
    for (int i = 0; i < trackCount(); ++i) {
        if (trackPath(i) == path) {
            return false; // exact, case-sensitive comparison
        }
    }
    // The player keeps the path of its track in a fixed field: a longer path could not be
    // recognised as the current track, so it is refused.
    if (path.empty() || path.size() >= static_cast<std::size_t>(kPathCapacity) ||
        !isAcceptableTrackFile(path)) {
        return false;
    }
    const bool opensNow =
        player.state() == PlayerState::Stopped || player.state() == PlayerState::NoTrack;
    if (!opensNow && playableCheck && !playableCheck(path)) {
        return false;
    }
    auto* item = new QAction(itemText(path), &listMenu);
    item->setData(pathBytes(path));
    item->setCheckable(true);
    item->setMenu(&trackMenu);
    listMenu.insertAction(trackAction(trackCount()), item);

    if (opensNow) {
        // A track that cannot be played has been reported, and dropped or marked, by the
        // opening step.
        if (!openTrack(path)) {
            return false;
        }
        player.play();
    }
    return true;
}

void PlayList::dropOrMarkUnplayable(const std::string& path) {
    for (int i = 0; i < trackCount(); ++i) {
        if (trackPath(i) != path) {
            continue;
        }
        if (isWrappedPlayerFile(path.c_str())) {
            trackAction(i)->setText(itemText(path) + QStringLiteral(" (cannot play)"));
        } else {
            delete trackAction(i);
        }
        return;
    }
}

void PlayList::onMenuPopup(QMenu* menu, int position) {
    if (menu == &trackMenu) {
        selected = position;
        const QList<QAction*> entries = trackMenu.actions();
        for (QAction* entry : entries) {
            entry->setEnabled(false);
        }
        const int count = trackCount();
        // The last remaining track cannot be removed.
        entries[kRemovePosition]->setEnabled(count != 1);
        if (selected != 0) {
            entries[kMoveUpPosition]->setEnabled(true);
            entries[kMoveToTopPosition]->setEnabled(true);
        }
        if (selected != count - 1) {
            entries[kMoveDownPosition]->setEnabled(true);
            entries[kMoveToBottomPosition]->setEnabled(true);
        }
        // A file that has gone can be neither played nor extracted.
        std::FILE* file = std::fopen(selectedTrackPath().c_str(), "rb");
        if (file == nullptr) {
            return;
        }
        entries[kPlayThisItemPosition]->setEnabled(true);
        if (isWrappedPlayerFile(file)) {
            entries[kSavePosition]->setEnabled(true);
        }
        std::fclose(file);
    } else if (menu == &listMenu) {
        const std::string current = player.path();
        for (int i = 0; i < trackCount(); ++i) {
            trackAction(i)->setChecked(trackPath(i) == current);
        }
    }
}

void PlayList::moveSelected(int to) {
    const int count = trackCount();
    // Only track positions: nothing may land after the separator.
    if (selected < 0 || selected >= count || to < 0 || to >= count) {
        return;
    }
    QAction* item = trackAction(selected);
    listMenu.removeAction(item);
    listMenu.insertAction(trackAction(to), item);
}

void PlayList::onItemCommand(int id) {
    if (selected < 0 || selected >= trackCount()) {
        return; // the selected track has been removed since its menu opened
    }
    switch (id) {
    case command::kPlayThisItem:
        player.stop();
        openTrack(trackPath(selected));
        player.play();
        break;
    case command::kMoveUp:
        moveSelected(selected - 1);
        break;
    case command::kMoveDown:
        moveSelected(selected + 1);
        break;
    case command::kMoveToTop:
        moveSelected(0);
        break;
    case command::kMoveToBottom:
        moveSelected(trackCount() - 1);
        break;
    case command::kRemoveItem:
        delete trackAction(selected);
        break;
    default:
        break;
    }
}
