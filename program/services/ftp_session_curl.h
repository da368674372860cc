// The error numbers of the libcurl session (ftp_session_curl.cpp) that callers compare FtpLastError with:
// libcurl result codes (CURLcode), which reach the boxes as they are.
#pragma once

#include <cstdint>

namespace orvan {

// A download refused for passing its size limit (CURLE_FILESIZE_EXCEEDED).
inline constexpr uint32_t kFtpFileTooLarge = 63;
// A download that the server refused for that one entry, while the connection is sound: no such file
// (CURLE_REMOTE_FILE_NOT_FOUND), or one it will not send (a folder, no permission:
// CURLE_FTP_COULDNT_RETR_FILE).
inline constexpr uint32_t kFtpNoSuchFile = 78;
inline constexpr uint32_t kFtpCannotRetrieve = 19;
// A connect that failed on TLS: the server offers no TLS and it was required (CURLE_USE_SSL_FAILED); its
// certificate is not signed by a trusted authority or does not name the server
// (CURLE_PEER_FAILED_VERIFICATION); the CA file could not be read (CURLE_SSL_CACERT_BADFILE); the TLS
// handshake failed (CURLE_SSL_CONNECT_ERROR).
inline constexpr uint32_t kFtpTlsRefused = 64;
inline constexpr uint32_t kFtpCertificateNotTrusted = 60;
inline constexpr uint32_t kFtpCaFileUnreadable = 77;
inline constexpr uint32_t kFtpTlsHandshakeFailed = 35;
// The key of a server trusted on first use is not the one trusted then (CURLE_SSL_PINNEDPUBKEYNOTMATCH).
inline constexpr uint32_t kFtpCertificateChanged = 90;
// The server made no progress for the stall time: no reply, or a transfer under the minimum rate
// (CURLE_OPERATION_TIMEDOUT).
inline constexpr uint32_t kFtpTimedOut = 28;
// The server answered a command (DELE, RNFR, RNTO) with an error: no such file, a name it will not take
// (CURLE_QUOTE_ERROR).
inline constexpr uint32_t kFtpCommandRefused = 21;
// A listing stopped at its bounds: the listing is a transfer that passed its size limit too.
inline constexpr uint32_t kFtpListingTooLong = kFtpFileTooLarge;
// A null handle, an empty name, a line break in a name, user or password (CURLE_BAD_FUNCTION_ARGUMENT).
inline constexpr uint32_t kFtpBadArgument = 43;

} // namespace orvan
