/*
 * Turns the genre values of a tag into a list of names without duplicates. Each value may be plain
 * text, a bare reference such as "17", or references in parentheses with an optional text behind
 * them. Values are resolved one after another into a common list, which is then reduced to the
 * first appearance of each name. Numbers are looked up by position in a fixed table.
 */
#include "source/tags/Genres.h"

#include "source/tags/TrackTags.h"

#include <algorithm>
#include <string_view>

namespace {

// The position is the genre number: 0 is "Blues", 17 is "Rock", 191 is "Psybient". Inserting or
// reordering names would change the meaning of numbers stored in files.
constexpr const char* kGenreNames[] = {
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz+Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "Alternative Rock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychedelic",
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
    "Folk",
    "Folk-Rock",
    "National Folk",
    "Swing",
    "Fast Fusion",
    "Bebop",
    "Latin",
    "Revival",
    "Celtic",
    "Bluegrass",
    "Avantgarde",
    "Gothic Rock",
    "Progressive Rock",
    "Psychedelic Rock",
    "Symphonic Rock",
    "Slow Rock",
    "Big Band",
    "Chorus",
    "Easy Listening",
    "Acoustic",
    "Humour",
    "Speech",
    "Chanson",
    "Opera",
    "Chamber Music",
    "Sonata",
    "Symphony",
    "Booty Bass",
    "Primus",
    "Porn Groove",
    "Satire",
    "Slow Jam",
    "Club",
    "Tango",
    "Samba",
    "Folklore",
    "Ballad",
    "Power Ballad",
    "Rhythmic Soul",
    "Freestyle",
    "Duet",
    "Punk Rock",
    "Drum Solo",
    "A Cappella",
    "Euro-House",
    "Dance Hall",
    "Goa",
    "Drum & Bass",
    "Club-House",
    "Hardcore",
    "Terror",
    "Indie",
    "BritPop",
    "Afro-Punk",
    "Polsk Punk",
    "Beat",
    "Christian Gangsta Rap",
    "Heavy Metal",
    "Black Metal",
    "Crossover",
    "Contemporary Christian",
    "Christian Rock",
    "Merengue",
    "Salsa",
    "Thrash Metal",
    "Anime",
    "JPop",
    "Synthpop",
    "Abstract",
    "Art Rock",
    "Baroque",
    "Bhangra",
    "Big Beat",
    "Breakbeat",
    "Chillout",
    "Downtempo",
    "Dub",
    "EBM",
    "Eclectic",
    "Electro",
    "Electroclash",
    "Emo",
    "Experimental",
    "Garage",
    "Global",
    "IDM",
    "Illbient",
    "Industro-Goth",
    "Jam Band",
    "Krautrock",
    "Leftfield",
    "Lounge",
    "Math Rock",
    "New Romantic",
    "Nu-Breakz",
    "Post-Punk",
    "Post-Rock",
    "Psytrance",
    "Shoegaze",
    "Space Rock",
    "Trop Rock",
    "World Music",
    "Neoclassical",
    "Audiobook",
    "Audio Theatre",
    "Neue Deutsche Welle",
    "Podcast",
    "Indie Rock",
    "G-Funk",
    "Dubstep",
    "Garage Rock",
    "Psybient",
};
constexpr int kGenreCount = int(sizeof kGenreNames / sizeof kGenreNames[0]);
// Catches a name added or lost by mistake, though not two that changed places.
static_assert(kGenreCount == 192);

// The name a reference stands for ("13", "RX", "CR"); null when it is no reference.
const char* referencedName(std::string_view reference) {
    if (reference == "RX") {
        return "Remix";
    }
    if (reference == "CR") {
        return "Cover";
    }
    // Three digits are enough for the table and keep the sum below from overflowing. A longer
    // value such as "1985" is therefore treated as text, as is a number from 192 up, for which the
    // lookup gives null.
    if (reference.empty() || reference.size() > 3) {
        return nullptr;
    }
    int number = 0;
    for (char c : reference) {
        if (c < '0' || c > '9') {
            return nullptr;
        }
        number = number * 10 + (c - '0');
    }
    return id3v1GenreName(number);
}

// Appends the names found in one value. "(17)(31)" gives "Rock" and "Trance", while "(17)(31)Goa"
// gives "Rock" and "Goa", because the text replaces the last reference only.
void resolveOne(std::string_view text, std::vector<std::string>& names) {
    if (const char* name = referencedName(text)) {
        names.emplace_back(name);
        return;
    }
    bool referenced = false;
    // Takes one reference per turn. A doubled parenthesis ends the loop because it escapes a
    // literal one, and so does a group that is no reference: "(live)" stays in the text with its
    // parentheses.
    while (text.size() >= 2 && text[0] == '(' && text[1] != '(') {
        const std::size_t close = text.find(')');
        const char* name =
            close == std::string_view::npos ? nullptr : referencedName(text.substr(1, close - 1));
        if (!name) {
            break;
        }
        names.emplace_back(name);
        referenced = true;
        text.remove_prefix(close + 1);
    }
    // Drops the escaping parenthesis, so "((Live)" becomes "(Live)".
    if (text.size() >= 2 && text[0] == '(' && text[1] == '(') {
        text.remove_prefix(1);
    }
    // Nothing is left after pure references, or the value was empty to begin with. Neither adds an
    // empty name.
    if (text.empty()) {
        return;
    }
    // A refinement says more than the reference it follows.
    if (referenced) {
        // The last element is sure to come from this value, since `referenced` is set only after a
        // name was added here. Names from earlier values are not touched.
        names.back() = text;
    } else {
        names.emplace_back(text);
    }
}

} // namespace

const char* id3v1GenreName(int number) {
    // The range check lets callers pass any number, and null tells them that it has no name.
    return number >= 0 && number < kGenreCount ? kGenreNames[number] : nullptr;
}

std::vector<std::string> resolveGenres(const std::vector<std::string>& values) {
    std::vector<std::string> names;
    for (const std::string& value : values) {
        resolveOne(value, names);
    }
    // One genre named twice ("(13)Pop") is one genre.
    std::vector<std::string> unique;
    // Keeps the order of first appearance and stops adding at kMaxTextValues. The values "17" and
    // "Rock" give one "Rock", but the comparison is exact, so "rock" would stay beside it.
    for (std::string& name : names) {
        if (unique.size() < kMaxTextValues &&
            std::find(unique.begin(), unique.end(), name) == unique.end()) {
            unique.push_back(std::move(name));
        }
    }
    return unique;
}
