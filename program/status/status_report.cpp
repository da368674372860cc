// The status of the network as text and as JSON.
#include "status/status_report.h"
#include "common/text.h"
#include "settings/ftp_tls_settings.h"
#include "status/package_names.h"

#include <cstdio>

namespace orvan {

// Writes day/month/year with zero padding. The 40-byte buffer holds the 19 characters with room to
// spare; snprintf cuts anything longer rather than running past the buffer.
std::string DisplayTime(const LocalTime& t) {
    char text[40];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", t.day, t.month, t.year, t.hour,
                  t.minute, t.second);
    return text;
}

namespace {

// Only a count of exactly 1 takes the singular: 1 gives "1 pedido", 0 gives "0 pedidos".
std::string Plural(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Joins names with ", ". An empty list gives "".
std::string NameList(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

} // namespace

// Any state not named here, the empty one included, gets the words for a server that was not
// consulted.
std::string StateText(const std::string& state) {
    if (state == "waiting") return "aguardando no servidor, a instalação não o recolheu";
    if (state == "receipt_pending") return "fora do servidor; o recibo da instalação ainda não chegou";
    if (state == "vanished") return "desaparecido do servidor";
    if (state == "lost") return "a instalação não o recebeu; vai de novo no próximo envio";
    return "servidor não consultado";
}

// A receipt for the last package is checked first because it holds whether or not the server was
// read. This step expects last_acknowledged_at to be set whenever last_acknowledged is. Without a
// server reading, nothing else can be known.
std::string SentState(const InstallationStatus& i, bool server_read) {
    if (!i.last_sent.empty() && i.last_sent == i.last_acknowledged)
        return " - confirmado pela instalação em " + DisplayTime(*i.last_acknowledged_at);
    if (!server_read) return " (servidor não consultado)";
    // An unknown waiting flag is treated like false and passes on to the later checks.
    if (i.package_waiting && *i.package_waiting) return " - " + StateText("waiting");
    for (const UnacknowledgedPackage& p : i.unacknowledged)
        if (p.name == i.last_sent) return " - " + StateText(p.state);
    if (!i.sends_receipts) return " - fora do servidor (a instalação não envia recibos)";
    return " - fora do servidor, sem recibo";
}

// Unlike SentState, an empty last_sent gives "" here, but only after the server check. So with the
// server unread and nothing sent, the answer is "?".
std::string SentStateWord(const InstallationStatus& i, bool server_read) {
    if (!i.last_sent.empty() && i.last_sent == i.last_acknowledged) return "confirmado";
    if (!server_read) return "?";
    if (i.last_sent.empty()) return "";
    if (i.package_waiting && *i.package_waiting) return "aguardando";
    for (const UnacknowledgedPackage& p : i.unacknowledged) {
        if (p.name != i.last_sent) continue;
        // The states waiting and receipt_pending in the list do not match here and fall through to
        // "sem recibo".
        if (p.state == "vanished") return "desaparecido";
        if (p.state == "lost") return "perdido";
    }
    return "sem recibo";
}

std::string InstallationText(const InstallationStatus& i, bool server_read) {
    std::string text = TwoDigits(i.representative) + i.point + " " + i.name;
    if (!i.configured) text += "(instalação que a matriz não conhece)";
    else if (!i.enabled) text += " (comunicação desligada)";
    // The revoked note is added on its own check, so it can follow either of the notes above.
    if (i.revoked) text += " (chave revogada: nada é enviado a ela e o que ela envia é recusado)";
    text += "\n";

    text += "  Último pacote enviado:  ";
    if (i.last_sent.empty()) {
        text += "nenhum";
    } else {
        text += i.last_sent;
        if (i.last_sent_at) text += ", " + DisplayTime(*i.last_sent_at);
        text += SentState(i, server_read);
    }
    text += "\n";
    // A single waiting package gets no line; the names are listed only for two or more.
    if (i.waiting_for_it.size() > 1)
        text += "  No servidor para ela:   " + Plural(int(i.waiting_for_it.size()), "pacote", "pacotes") +
                " (" + NameList(i.waiting_for_it) + ")\n";

    text += "  Último pacote recebido: ";
    if (i.last_received.empty()) {
        text += "nenhum";
    } else {
        text += i.last_received;
        if (i.last_received_at) text += ", " + DisplayTime(*i.last_received_at);
        // The order and client counts are always shown for a received package, zeros included, as
        // "0 pedidos".
        text += " - " + Plural(i.orders, "pedido", "pedidos") + ", " +
                Plural(i.new_clients, "cliente novo", "clientes novos");
        if (!i.imported) text += ", não importado por inteiro (guardado em bkp/)";
    }
    text += "\n";
    if (!i.waiting_from_it.empty())
        text += "  A receber no servidor:  " + Plural(int(i.waiting_from_it.size()), "pacote", "pacotes") +
                " (" + NameList(i.waiting_from_it) + ")\n";

    // The confirmed line appears only when something was refused, received or sent. An
    // installation with no traffic skips it.
    if (!i.refused.empty() || !i.last_received.empty() || !i.last_sent.empty()) {
        text += "  Último confirmado:      ";
        if (i.last_acknowledged.empty()) text += "nenhum";
        else text += i.last_acknowledged + ", recibo em " + DisplayTime(*i.last_acknowledged_at);
        text += "\n";
    }
    for (const UnacknowledgedPackage& p : i.unacknowledged) {
        text += "  Sem recibo:             " + p.name;
        // The age is left out when the number of days is unknown.
        if (p.days) text += ", enviado há " + Plural(*p.days, "dia", "dias");
        text += " - " + StateText(p.state) + "\n";
    }
    for (const RefusedPackage& p : i.refused) {
        text += "  Recusado:               " + p.name;
        if (p.at) text += ", " + DisplayTime(*p.at);
        text += ": " + p.reason + "\n";
    }

    text += "  Último contato:         ";
    if (i.last_contact) {
        // Expects days_silent to be set whenever last_contact is.
        text += DisplayTime(*i.last_contact) + ", há " + Plural(*i.days_silent, "dia", "dias");
    } else {
        text += "nunca";
    }
    text += "\n";
    // The kept-aside count is always written, 0 included. The names follow only when there are
    // any.
    text += "  Guardados à parte:      " + std::to_string(i.kept_aside.size());
    if (!i.kept_aside.empty()) text += " em bkp/ (" + NameList(i.kept_aside) + ")";
    text += "\n";
    return text;
}

std::string StatusText(const NetworkStatus& status) {
    std::string text = "Situação da rede em " + DisplayTime(status.now);
    // When the server was read, its note stays on the heading line. When it was not, the reason
    // goes on a line of its own.
    text += status.server_read
                ? " (servidor consultado" + std::string(status.without_tls ? ", sem TLS" : "") + ")\n"
                : "\nServidor FTP não consultado (" + status.server_problem +
                      "): segue o que a matriz sabe localmente.\n";
    if (status.without_tls) text += std::string(kWithoutTlsText) + "\n";
    if (status.installations.empty()) text += "\nNenhum representante cadastrado.\n";
    // A blank line goes before each installation.
    for (const InstallationStatus& installation : status.installations)
        text += "\n" + InstallationText(installation, status.server_read);
    return text;
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

namespace {

// An empty name becomes null, not "".
std::string JsonName(const std::string& name) { return name.empty() ? "null" : JsonString(name); }

std::string JsonTime(const std::optional<LocalTime>& time) {
    return time ? JsonString(IsoTime(*time)) : "null";
}

std::string JsonNames(const std::vector<std::string>& names) {
    std::string out = "[";
    // Once the text holds more than "[", an element has been written and a comma is needed.
    // JsonUnacknowledged and JsonRefused use the same test.
    for (const std::string& name : names) out += (out.size() > 1 ? "," : "") + JsonString(name);
    return out + "]";
}

const char* JsonBool(bool value) { return value ? "true" : "false"; }

std::string JsonUnacknowledged(const InstallationStatus& i) {
    std::string out = "[";
    for (const UnacknowledgedPackage& p : i.unacknowledged)
        out += std::string(out.size() > 1 ? "," : "") + "{\"name\":" + JsonString(p.name) +
               ",\"sent_at\":" + JsonTime(p.sent_at) +
               ",\"days\":" + (p.days ? std::to_string(*p.days) : "null") +
               ",\"state\":" + JsonString(p.state) + "}";
    return out + "]";
}

std::string JsonRefused(const InstallationStatus& i) {
    std::string out = "[";
    for (const RefusedPackage& p : i.refused)
        out += std::string(out.size() > 1 ? "," : "") + "{\"name\":" + JsonString(p.name) +
               ",\"at\":" + JsonTime(p.at) + ",\"reason\":" + JsonString(p.reason) + "}";
    return out + "]";
}

} // namespace

// Each object goes on its own line. No installations gives "[\n]\n".
std::string StatusJson(const NetworkStatus& status) {
    std::string out = "[";
    bool first = true;
    for (const InstallationStatus& i : status.installations) {
        out += first ? "\n" : ",\n";
        first = false;
        out += "{\"representative\":" + std::to_string(i.representative) +
               ",\"point\":" + JsonString(i.point) + ",\"name\":" + JsonString(i.name) +
               ",\"enabled\":" + JsonBool(i.enabled) + ",\"known\":" + JsonBool(i.configured) +
               ",\"last_sent\":" + JsonName(i.last_sent) + ",\"last_sent_at\":" + JsonTime(i.last_sent_at) +
               ",\"package_waiting\":" + (i.package_waiting ? JsonBool(*i.package_waiting) : "null") +
               ",\"waiting_for_it\":" + JsonNames(i.waiting_for_it) +
               ",\"last_received\":" + JsonName(i.last_received) +
               ",\"last_received_at\":" + JsonTime(i.last_received_at) +
               ",\"orders\":" + std::to_string(i.orders) +
               ",\"new_clients\":" + std::to_string(i.new_clients) + ",\"imported\":" + JsonBool(i.imported) +
               ",\"waiting_from_it\":" + JsonNames(i.waiting_from_it) +
               ",\"kept_aside\":" + JsonNames(i.kept_aside) +
               ",\"last_acknowledged\":" + JsonName(i.last_acknowledged) +
               ",\"last_acknowledged_at\":" + JsonTime(i.last_acknowledged_at) +
               ",\"sends_receipts\":" + JsonBool(i.sends_receipts) +
               ",\"unacknowledged\":" + JsonUnacknowledged(i) + ",\"refused\":" + JsonRefused(i) +
               ",\"vanished\":" + JsonBool(i.vanished) + ",\"last_contact\":" + JsonTime(i.last_contact) +
               ",\"days_silent\":" + (i.days_silent ? std::to_string(*i.days_silent) : "null") +
               ",\"revoked\":" + JsonBool(i.revoked) + "}";
    }
    return out + "\n]\n";
}

} // namespace orvan
