/*
 * Maps a file name to a MIME type through a fixed table. getContentType cuts the name at its last
 * dot and passes the rest, dot included, to getContentTypeByExtension, which strips the dot,
 * lowers ASCII letters and looks the key up. Every path without a match ends in the same default
 * type, so callers get a non-empty text for any name. The table is built during static
 * initialization, so static initializers in other source files must not call in here: it may not
 * exist yet.
 */
#include "common/orvium/codec/OVContentType.h"

#include <map>

namespace {

// The one fallback for a missing, malformed or unknown extension; it stands for plain binary data
// and claims nothing about the content.
const char *const defaultContentType = "application/octet-stream";

// Extension (lower case, no dot) to MIME type. Most Office Open XML documents keep the older
// types (docx: msword, xlsx: ms-excel, pptx: ms-powerpoint); only xltx and dotx get their own.
const std::map<std::string, std::string> extensionToMime = {
    {"cod", "image/cis-cod"},
    {"gif", "image/gif"},
    {"ief", "image/ief"},
    {"jpe", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"png", "image/png"},
    {"jfif", "image/pipeg"},
    {"svg", "image/svg+xml"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"ras", "image/x-cmu-raster"},
    {"cmx", "image/x-cmx"},
    {"ico", "image/x-icon"},
    {"pnm", "image/x-portable-anymap"},
    {"pbm", "image/x-portable-bitmap"},
    {"pgm", "image/x-portable-graymap"},
    {"ppm", "image/x-portable-pixmap"},
    {"rgb", "image/x-rgb"},
    {"xbm", "image/x-xbitmap"},
    {"xpm", "image/x-xpixmap"},
    {"xwd", "image/x-xwindowdump"},
    {"heic", "image/heic"},
    {"mp2", "video/mpeg"},
    {"mpa", "video/mpeg"},
    {"mpe", "video/mpeg"},
    {"mpeg", "video/mpeg"},
    {"mpg", "video/mpeg"},
    {"mpv2", "video/mpeg"},
    {"mov", "video/quicktime"},
    {"qt", "video/quicktime"},
    {"lsf", "video/x-la-asf"},
    {"lsx", "video/x-la-asf"},
    {"asf", "video/x-ms-asf"},
    {"asr", "video/x-ms-asf"},
    {"asx", "video/x-ms-asf"},
    {"avi", "video/x-msvideo"},
    {"movie", "video/x-sgi-movie"},
    {"dif", "video/x-dv"},
    {"dv", "video/x-dv"},
    {"m4u", "video/vnd.mpegurl"},
    {"mxu", "video/vnd.mpegurl"},
    {"m4v", "video/x-m4v"},
    {"mp4", "video/mp4"},
    {"3g2", "video/3gpp2"},
    {"3gp", "video/3gpp"},
    {"3gpp", "video/3gpp"},
    {"swf", "application/x-shockwave-flash"},
    {"flv", "video/x-flv"},
    {"mkv", "video/x-matroska"},
    {"ez", "application/andrew-inset"},
    {"anx", "application/annodex"},
    {"jar", "application/java-archive"},
    {"doc", "application/msword"},
    {"docx", "application/msword"},
    {"mxf", "application/mxf"},
    {"oda", "application/oda"},
    {"ogx", "application/ogg"},
    {"pdf", "application/pdf"},
    {"pgp", "application/pgp-signature"},
    {"ps", "application/postscript"},
    {"eps", "application/postscript"},
    {"rar", "application/rar"},
    {"rdf", "application/rdf+xml"},
    {"rss", "application/rss+xml"},
    {"rtf", "application/rtf"},
    {"xhtml", "application/xhtml+xml"},
    {"xht", "application/xhtml+xml"},
    {"xml", "application/xml"},
    {"xsl", "application/xml"},
    {"xsd", "application/xml"},
    {"zip", "application/zip"},
    {"apk", "application/vnd.android.package-archive"},
    {"cdy", "application/vnd.cinderella"},
    {"kml", "application/vnd.google-earth.kml+xml"},
    {"kmz", "application/vnd.google-earth.kmz"},
    {"xls", "application/vnd.ms-excel"},
    {"xlb", "application/vnd.ms-excel"},
    {"xlt", "application/vnd.ms-excel"},
    {"ods", "application/vnd.ms-excel"},
    {"ots", "application/vnd.ms-excel"},
    {"sxc", "application/vnd.ms-excel"},
    {"stc", "application/vnd.ms-excel"},
    {"xlw", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.ms-excel"},
    {"xlsm", "application/vnd.ms-excel"},
    {"xlts", "application/vnd.ms-excel"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pps", "application/vnd.ms-powerpoint"},
    {"pot", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.ms-powerpoint"},
    {"pptm", "application/vnd.ms-powerpoint"},
    {"potx", "application/vnd.ms-powerpoint"},
    {"potm", "application/vnd.ms-powerpoint"},
    {"ppsx", "application/vnd.ms-powerpoint"},
    {"odp", "application/vnd.ms-powerpoint"},
    {"sxi", "application/vnd.ms-powerpoint"},
    {"xltx", "application/vnd.openxmlformats-officedocument.spreadsheetml.template"},
    {"dotx", "application/vnd.openxmlformats-officedocument.wordprocessingml.template"},
    {"sis", "application/vnd.symbian.install"},
    {"vsd", "application/vnd.visio"},
    {"wbxml", "application/vnd.wap.wbxml"},
    {"7z", "application/x-7z-compressed"},
    {"abw", "application/x-abiword"},
    {"dmg", "application/x-apple-diskimage"},
    {"bcpio", "application/x-bcpio"},
    {"torrent", "application/x-bittorrent"},
    {"deb", "application/x-debian-package"},
    {"udeb", "application/x-debian-package"},
    {"iso", "application/x-iso9660-image"},
    {"latex", "application/x-latex"},
    {"wmd", "application/x-ms-wmd"},
    {"wmz", "application/x-ms-wmz"},
    {"com", "application/x-msdos-program"},
    {"exe", "application/x-msdos-program"},
    {"bat", "application/x-msdos-program"},
    {"dll", "application/x-msdos-program"},
    {"msi", "application/x-msi"},
    {"rpm", "application/x-redhat-package-manager"},
    {"sh", "application/x-sh"},
    {"shar", "application/x-shar"},
    {"tar", "application/x-tar"},
    {"tgz", "application/x-tar"},
    {"texinfo", "application/x-texinfo"},
    {"yexi", "application/x-texinfo"},
    {"m3u", "audio/mpegurl"},
    {"ogg", "audio/ogg"},
    {"oga", "audio/ogg"},
    {"spx", "audio/ogg"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"htm", "text/html"},
    {"shtml", "text/html"},
    {"txt", "text/plain"},
    {"text", "text/plain"},
    {"brf", "text/plain"},
    {"rtx", "text/richtexta"},
    {"h++", "text/x-c++hdr"},
    {"hpp", "text/x-c++hdr"},
    {"hxx", "text/x-c++hdr"},
    {"hh", "text/x-c++hdr"},
    {"c++", "text/x-c++src"},
    {"cpp", "text/x-c++src"},
    {"cxx", "text/x-c++src"},
    {"cc", "text/x-c++src"},
    {"h", "text/x-chdr"},
    {"diff", "text/x-diff"},
    {"patch", "text/x-diff"},
    {"java", "text/x-java"},
    {"sisx", "x-epoc/x-sisx-app"},
    {"mp3", "audio/mp3"},
    {"m4a", "audio/m4a"},
    {"aac", "audio/aac"},
};

// Changes A to Z only and does not depend on the locale, unlike std::tolower, which also has
// undefined behaviour for most negative char values. Bytes of a UTF-8 sequence pass through
// unchanged. 'J' (74) becomes 74 - 65 + 97 = 106, which is 'j'.
char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

namespace Corvane {

// Only the last dot counts: "photo.JPG" passes ".JPG" and gives image/jpeg, while "archive.tar.gz"
// passes ".gz", which is not in the table, and gives the default. A dot in front counts as well,
// so a file named just ".png" gives image/png.
std::string OVContentType::getContentType(const std::string &fileName)
{
    const size_t dot = fileName.rfind('.');
    // An empty extension stands for a name without a dot, which keeps the choice of the default in
    // the other method.
    if (dot == std::string::npos)
        return getContentTypeByExtension(std::string());
    return getContentTypeByExtension(fileName.substr(dot));
}

// Traced by input: "JPG" and ".jpg" both become "jpg"; "tar.gz" has its first dot at 3 and is
// refused at once; ".tar.gz" has it at 0, becomes "tar.gz" and is not found, because no key holds
// a dot.
std::string OVContentType::getContentTypeByExtension(const std::string &extension)
{
    if (extension.empty())
        return defaultContentType;
    const size_t dot = extension.find('.');
    // Having no dot is as good as having one in front; without the npos test "jpg" would be
    // refused, since npos is not 0.
    if (dot != std::string::npos && dot != 0)
        return defaultContentType;
    // The length test leaves a lone "." as it is, which is what a name such as "notes." passes; it
    // matches no key and gets the default.
    std::string key = (dot == 0 && extension.size() >= 2) ? extension.substr(1) : extension;
    for (char &c : key)
        c = asciiLower(c);
    // Table keys must be in lower case and without a dot, or this lookup cannot reach them. If a
    // key were listed twice, the map would keep the first entry and silently drop the second.
    const auto found = extensionToMime.find(key);
    return found != extensionToMime.end() ? found->second : defaultContentType;
}

} // namespace Corvane
