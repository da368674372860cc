// What an installation entering the secure network asks of the rest of its settings, shared by
// orvancom-cli keys and the window "Chaves": its key pair made on purpose (never as a side effect of
// showing a key), the connection to the FTP server held to TLS, and at a head office the settings files it
// published in clear before taken off the server at its next run.
#pragma once

#include "common/user_interface.h"
#include "security/keys.h"

#include <optional>
#include <string>
#include <vector>

namespace orvan {

// Set by keys init at a head office: its next secure run deletes every NN_config.adm on the server before
// it sends anything, since those published before held the representatives' passwords in clear.
inline constexpr std::string_view kPlainSettingsMarker = "chaves/configuracoes_em_claro";

// Makes this installation's key pair (`head_office`: of the head office) and holds its connection to TLS.
// `notes` gets the lines the person is to read: TLS, and at a head office that published before, that its
// published settings files leave the server and that the passwords they carried in clear should be
// changed. False with `error` when the pair exists already or cannot be written.
bool InitSecureInstallation(bool head_office, KeyPair& made, std::vector<std::string>& notes,
                            std::string& error);

// The connection of an installation that enters secure mode: a `try` setting, or none (the default of a
// new configuration), becomes `require` where the FTP client has TLS. The line that tells what holds now,
// for the person; empty when TLS was required already.
std::string RequireTlsForSecureNetwork();

// The two actions of the window "Chaves" (the Qt and the Win32 one), each with its boxes on `ui`.
// The button that makes this installation's pair (a head office's when the settings say so): the pair,
// or nothing after the error box.
std::optional<KeyPair> CreateKeyPairFromWindow(UserInterface& ui);
// The button that trusts the head office key `text`: false after the box when it was not trusted
// (`mistyped`: the text is no key, for the window to give the field the focus back). A head office key
// that replaces another is trusted only once the person, shown both fingerprints, says yes.
bool TrustHeadOfficeFromWindow(UserInterface& ui, const std::string& text, bool& mistyped);
// The button that revokes the key of installation `name` ("05", "01A") at a head office, once the person,
// shown its fingerprint, says yes: false after the box when it was not revoked.
bool RevokeFromWindow(UserInterface& ui, const std::string& name);

} // namespace orvan
