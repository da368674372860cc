// The error numbers of the WinINet session (ftp_session_wininet.cpp) that callers compare FtpLastError with:
// WinINet's own errors (12000 and above) and Win32 errors, which reach the boxes as they are. WinINet
// reports every refusal of the server the same way (ERROR_INTERNET_EXTENDED_ERROR, the server's reply
// telling more), so the numbers for a refused download and a refused command are one.
#pragma once

#include <cstdint>

namespace orvan {

// A download refused for passing its size limit (ERROR_FILE_TOO_LARGE).
inline constexpr uint32_t kFtpFileTooLarge = 223;
// A download that the server refused for that one entry, while the connection is sound: no such file, a
// folder, no permission (ERROR_INTERNET_EXTENDED_ERROR).
inline constexpr uint32_t kFtpNoSuchFile = 12003;
inline constexpr uint32_t kFtpCannotRetrieve = 12003;
// TLS was required: WinINet has no FTP over TLS, so the connection is refused before anything is sent
// (ERROR_NOT_SUPPORTED).
inline constexpr uint32_t kFtpTlsRefused = 50;
// The other failures of TLS, which WinINet's FTP never reaches (ERROR_INTERNET_INVALID_CA,
// ERROR_INTERNET_SEC_INVALID_CERT, ERROR_INTERNET_SECURITY_CHANNEL_ERROR).
inline constexpr uint32_t kFtpCertificateNotTrusted = 12045;
inline constexpr uint32_t kFtpCaFileUnreadable = 12169;
inline constexpr uint32_t kFtpTlsHandshakeFailed = 12157;
// The key of a server trusted on first use is not the one trusted then (ERROR_INTERNET_SEC_CERT_ERRORS;
// never reported while WinINet has no TLS).
inline constexpr uint32_t kFtpCertificateChanged = 12055;
// The server made no progress for the stall time: no reply, or a transfer under the minimum rate
// (ERROR_INTERNET_TIMEOUT).
inline constexpr uint32_t kFtpTimedOut = 12002;
// The server answered a command (DELE, RNFR, RNTO) with an error (ERROR_INTERNET_EXTENDED_ERROR).
inline constexpr uint32_t kFtpCommandRefused = 12003;
// A listing stopped at its bounds: the listing passed its size limit.
inline constexpr uint32_t kFtpListingTooLong = kFtpFileTooLarge;
// A null handle, an empty name, a line break in a name, user or password (ERROR_INVALID_PARAMETER).
inline constexpr uint32_t kFtpBadArgument = 87;

} // namespace orvan
