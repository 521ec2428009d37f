#pragma once
// A tiny FTP server that answers as a test tells it to, for what real servers do not do on
// cue: odd listings, silence, a connection dropped half-way. One client at a time, on a
// thread of its own, on a free loopback port.

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ScriptedFtpServer {
public:
    struct Client {
        Poco::Net::StreamSocket control;
        std::optional<Poco::Net::ServerSocket> passive;
        std::string pending;
        std::string cwd = "/";  ///< for handlers that keep track of it

        void Reply(const std::string& text)
        {
            const std::string line = text + "\r\n";
            control.sendBytes(line.data(), static_cast<int>(line.size()));
        }
        /// Opens the passive listener and says where it is.
        void EnterPassive()
        {
            passive.emplace(Poco::Net::SocketAddress("127.0.0.1", 0));
            const unsigned port = passive->address().port();
            Reply("227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256) + ")");
        }
        /// Sends bytes over the data connection the client opened, then closes it.
        void SendData(const std::string& bytes)
        {
            Poco::Net::StreamSocket data = passive->acceptConnection();
            std::size_t sent = 0;
            while (sent < bytes.size())
                sent += static_cast<std::size_t>(data.sendBytes(bytes.data() + sent, static_cast<int>(bytes.size() - sent)));
            data.close();
        }
        /// Reads the data connection the client opened until the client closes it.
        std::string ReceiveData()
        {
            Poco::Net::StreamSocket data = passive->acceptConnection();
            data.setReceiveTimeout(Poco::Timespan(5, 0));
            std::string bytes;
            char chunk[65536];
            while (const int n = data.receiveBytes(chunk, sizeof chunk))
                bytes.append(chunk, static_cast<std::size_t>(n));
            return bytes;
        }
    };

    /// Answers verb (upper case) with argument; returns false to drop the client.
    using Handler = std::function<bool(Client&, const std::string& verb, const std::string& argument)>;

    /// Everything a handler does not take: a logged-in, LIST-only server in a single directory.
    static bool Standard(Client& client, const std::string& verb, const std::string&)
    {
        if (verb == "USER")
            client.Reply("331 Password, please.");
        else if (verb == "PASS")
            client.Reply("230 Logged in.");
        else if (verb == "FEAT")
            client.Reply("211-Features:\r\n UTF8\r\n211 End");
        else if (verb == "OPTS" || verb == "TYPE")
            client.Reply("200 OK.");
        else if (verb == "CWD")
            client.Reply("250 OK.");
        else if (verb == "PASV")
            client.EnterPassive();
        else if (verb == "QUIT") {
            client.Reply("221 Bye.");
            return false;
        } else
            client.Reply("502 Not implemented.");
        return true;
    }

    /// A writable server in one flat namespace: every listing is empty, every directory made,
    /// every upload taken and every rename done; the rest as Standard.
    static bool Accepting(Client& client, const std::string& verb, const std::string& argument)
    {
        if (verb == "LIST") {
            client.Reply("150 Listing.");
            client.SendData("");
            client.Reply("226 Done.");
        } else if (verb == "MKD") {
            client.Reply("257 \"" + argument + "\" created.");
        } else if (verb == "STOR") {
            client.Reply("150 Go ahead.");
            client.ReceiveData();
            client.Reply("226 Stored.");
        } else if (verb == "RNFR") {
            client.Reply("350 Ready for the new name.");
        } else if (verb == "RNTO") {
            client.Reply("250 Renamed.");
        } else {
            return Standard(client, verb, argument);
        }
        return true;
    }

    /// greeting: the first reply; empty for a server that never says anything. With a drip,
    /// the greeting goes out one byte at a time, that far apart.
    explicit ScriptedFtpServer(Handler handler, std::string greeting = "220 Scripted server ready.",
                               std::chrono::milliseconds drip = std::chrono::milliseconds(0))
        : m_listener(Poco::Net::SocketAddress("127.0.0.1", 0)), m_handler(std::move(handler)), m_greeting(std::move(greeting)),
          m_drip(drip)
    {
        m_thread = std::thread([this] { Serve(); });
    }
    ~ScriptedFtpServer()
    {
        m_stop = true;
        m_thread.join();
    }

    std::uint16_t port() const { return m_listener.address().port(); }
    std::vector<std::string> commands() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_commands;
    }

private:
    void Serve()
    {
        while (!m_stop) {
            if (!m_listener.poll(Poco::Timespan(0, 50000), Poco::Net::Socket::SELECT_READ))
                continue;
            Client client{m_listener.acceptConnection(), std::nullopt, {}, "/"};
            client.control.setReceiveTimeout(Poco::Timespan(0, 50000));
            client.control.setNoDelay(true);  // each reply goes out at once, as servers send them
            try {
                if (m_drip.count() > 0) {
                    const std::string line = m_greeting + "\r\n";
                    for (std::size_t i = 0; i < line.size() && !m_stop; ++i) {
                        client.control.sendBytes(line.data() + i, 1);
                        std::this_thread::sleep_for(m_drip);
                    }
                } else if (!m_greeting.empty()) {
                    client.Reply(m_greeting);
                }
                Talk(client);
            } catch (const Poco::Exception&) {
                // The client went away.
            }
        }
    }

    void Talk(Client& client)
    {
        char chunk[4096];
        while (!m_stop) {
            const std::size_t newline = client.pending.find('\n');
            if (newline == std::string::npos) {
                int n = 0;
                try {
                    n = client.control.receiveBytes(chunk, sizeof chunk);
                } catch (const Poco::TimeoutException&) {
                    continue;
                }
                if (n <= 0)
                    return;
                client.pending.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            std::string line = client.pending.substr(0, newline);
            client.pending.erase(0, newline + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_commands.push_back(line);
            }
            const std::size_t blank = line.find(' ');
            std::string verb = line.substr(0, blank);
            for (char& c : verb)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const std::string argument = blank == std::string::npos ? std::string() : line.substr(blank + 1);
            if (!m_handler(client, verb, argument))
                return;
        }
    }

    Poco::Net::ServerSocket m_listener;
    Handler m_handler;
    std::string m_greeting;
    std::chrono::milliseconds m_drip;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_commands;
    std::thread m_thread;
};
