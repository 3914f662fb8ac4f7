"""One board of the campaign, built only from the shipped network files: binkd.conf and
crashmail.prefs with a binkd-node.conf and a crashmail-node.prefs block per peer, its
placeholders filled in, and the shipped mail-event driven by a CONFIG of NAME=value lines.

    ROOT/bN/door/   the door's directory: MAIL.CFG, node.dat (every other board), salvia.dat
    ROOT/bN/mail/   the mail folder: netmail/ inbound/ insecure/ outbound/ packets/ temp/
                    tempin/ create/ bad/, binkd.conf, crashmail.prefs, the logs
    ROOT/bN/        event.conf (the shipped mail-event.conf filled in), binkd-server.log

Board N is 2:250/N at address 10.99.0.(N+1) in its own namespace; its binkd server runs
all the time beside the events (as Debian's binkd service does), listening on that address.
Its record file holds one illness for every other board's topic word (TOPIC007 AT BOARD
012, for board 12, is found by board 7's callers) and one that no query finds.
"""

import os
import re
import signal
import subprocess
import time

from internet import PORT, run

FOLDERS = ("netmail", "inbound", "insecure", "outbound", "packets", "temp", "tempin",
           "create", "bad")
ZONE, NET = 2, 250


def topic(index):
    return f"TOPIC{index:03d}"


def fill(template, values, source):
    """The fragment with every @NAME@ replaced; a placeholder this campaign does not know is
    an error, so a fragment that grew one cannot pass by accident."""
    def value(match):
        name = match.group(1)
        if name not in values:
            raise RuntimeError(f"{source}: unknown placeholder @{name}@")
        return str(values[name])
    return re.sub(r"@([A-Z_]+)@", value, template)


def link_password(a, b):
    return f"mesh{min(a, b)}x{max(a, b)}"


class Board:
    def __init__(self, index, root, internet, programs):
        self.index = index
        self.internet = internet
        self.programs = programs
        self.namespace = internet.namespace(index)
        self.ip = internet.address(index)
        self.address = f"{ZONE}:{NET}/{index}"
        self.home = os.path.join(root, f"b{index}")
        self.door = os.path.join(self.home, "door")
        self.mail = os.path.join(self.home, "mail")
        self.binkd_conf = os.path.join(self.mail, "binkd.conf")
        self.crashmail_prefs = os.path.join(self.mail, "crashmail.prefs")
        self.event_conf = os.path.join(self.home, "event.conf")
        self.event_log = os.path.join(self.mail, "mail-event.log")
        self.server = None

    # --- building ---

    def values(self):
        return {"ADDRESS": self.address, "ZONE": ZONE, "NET": NET, "NODE": self.index,
                "POINT": 0, "BOARD": f"Mesh board {self.index}",
                "SYSOP": f"Sysop {self.index}", "FOLDER": self.mail,
                "DOOR_DIR": self.door, "LISTEN": f"{self.ip}:{PORT}"}

    def peer_values(self, peer):
        values = self.values()
        values.update({"PEER_ADDRESS": peer.address, "PEER_HOST": f"{peer.ip}:{PORT}",
                       "PASSWORD": link_password(self.index, peer.index)})
        return values

    def build(self, share, peers, timeout):
        os.makedirs(self.door)
        for folder in FOLDERS:
            os.makedirs(os.path.join(self.mail, folder))
        self.write_config(share, "binkd.conf", "binkd-node.conf", self.binkd_conf, peers)
        self.write_config(share, "crashmail.prefs", "crashmail-node.prefs",
                          self.crashmail_prefs, peers)
        lines = [f"Mesh board {self.index}", ZONE, NET, self.index, 0, self.door,
                 os.path.join(self.mail, "netmail"), os.path.join(self.mail, "inbound")]
        self.write_text(os.path.join(self.door, "MAIL.CFG"), lines)
        node_list = []
        for peer in peers:
            node_list += [ZONE, NET, peer.index, 0]
        self.write_text(os.path.join(self.door, "node.dat"), node_list)
        records = [f"{topic(peer.index)} AT BOARD {self.index:03d}|About {topic(peer.index)}|Fever"
                   for peer in peers]
        subprocess.run([self.programs.tool, "write-records", os.path.join(self.door, "salvia.dat"),
                        *records, "Nothing|Plain text|Rash"], check=True)
        # The shipped example, filled in, and the programs of this build.
        with open(os.path.join(share, "mail-event.conf")) as file:
            text = fill(file.read(), self.values(), "mail-event.conf")
        lock = os.path.join(self.home, "mail-event.lock")
        text += f"TANSY={self.programs.tansy}\nTIMEOUT={timeout}\nLOCK={lock}\n"
        with open(self.event_conf, "w") as file:
            file.write(text)

    def write_config(self, share, board_fragment, peer_fragment, path, peers):
        with open(os.path.join(share, board_fragment)) as file:
            text = fill(file.read(), self.values(), board_fragment)
        with open(os.path.join(share, peer_fragment)) as file:
            template = file.read()
        for peer in peers:
            text += fill(template, self.peer_values(peer), peer_fragment)
        with open(path, "w") as file:
            file.write(text)

    @staticmethod
    def write_text(path, lines):
        with open(path, "wb") as file:
            file.write(b"".join(f"{line}\r\n".encode() for line in lines))

    # --- the mailer's server ---

    def serve(self, manifest):
        log = open(os.path.join(self.home, "binkd-server.log"), "ab")
        self.server = subprocess.Popen(
            ["ip", "netns", "exec", self.namespace, self.programs.binkd, "-s", self.binkd_conf],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
            start_new_session=True)
        log.close()
        manifest.add_pid(self.server.pid, "binkd")

    def wait_listening(self, seconds=20):
        deadline = time.monotonic() + seconds
        probe = f": <>/dev/tcp/{self.ip}/{PORT}"
        while time.monotonic() < deadline:
            if self.server.poll() is not None:
                raise RuntimeError(f"binkd on board {self.index} ended with status "
                                   f"{self.server.returncode}: see {self.home}/binkd-server.log")
            if subprocess.run(["ip", "netns", "exec", self.namespace, "bash", "-c", probe],
                              stderr=subprocess.DEVNULL).returncode == 0:
                return
            time.sleep(0.1)
        raise RuntimeError(f"binkd on board {self.index} does not answer on {self.ip}:{PORT}")

    def stop_server(self):
        """As the service manager stops it: SIGTERM, then SIGKILL if it lingers."""
        if self.server is None:
            return
        self.server.send_signal(signal.SIGTERM)
        try:
            self.server.wait(10)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait()
        self.server = None

    def server_alive(self):
        return self.server is not None and self.server.poll() is None

    # --- the caller's side ---

    def write_query(self, caller):
        result = subprocess.run([self.programs.tool, "write-query", self.door, caller,
                                 topic(self.index).lower()],
                                stdout=subprocess.PIPE, text=True, check=True)
        return result.stdout.strip()

    def take_replies(self):
        """Every reply in the door's directory, as the door shows and then deletes them:
        (From line, caller line, when it arrived) each."""
        replies = []
        for name in os.listdir(self.door):
            if not name.upper().endswith(".REP"):
                continue
            path = os.path.join(self.door, name)
            arrived = os.stat(path).st_ctime
            with open(path, "rb") as file:
                lines = file.read(4096).decode("cp437").split("\r\n")
            os.unlink(path)
            replies.append((lines[0] if lines else "", lines[2].strip() if len(lines) > 2 else "",
                            arrived))
        return replies


def sender_of(from_line):
    """The board number of a reply's "From : Tansy @ 2:250/N.0" line, or None."""
    match = re.fullmatch(r"From : Tansy @ (\d+):(\d+)/(\d+)\.(\d+)", from_line.strip())
    return int(match.group(3)) if match else None


def unsent_messages(netmail):
    """The stored messages this board wrote that the tosser has not exported yet."""
    left = []
    for name in os.listdir(netmail):
        if not name.lower().endswith(".msg"):
            continue
        with open(os.path.join(netmail, name), "rb") as file:
            header = file.read(190)
        if len(header) < 190:
            left.append(name)
            continue
        attribute = int.from_bytes(header[186:188], "little")
        if attribute & 0x0100 and not attribute & 0x0008:
            left.append(name)
    return left


def leftovers(board):
    """Files that should not be there once the network is quiet, with their paths."""
    found = []
    for folder in ("inbound", "insecure", "tempin", "packets", "temp", "create", "bad"):
        path = os.path.join(board.mail, folder)
        found += [os.path.join(path, name) for name in os.listdir(path)]
    for top, _, names in os.walk(os.path.join(board.mail, "outbound")):
        found += [os.path.join(top, name) for name in names]
    found += [os.path.join(board.mail, "netmail", name)
              for name in unsent_messages(os.path.join(board.mail, "netmail"))]
    expected = {"MAIL.CFG", "node.dat", "salvia.dat", "tansy.out"}
    found += [os.path.join(board.door, name) for name in os.listdir(board.door)
              if name not in expected]
    spool = os.path.join(board.door, "tansy.out")
    if os.path.isdir(spool):
        for name in os.listdir(spool):
            path = os.path.join(spool, name)
            # The journal (empty after a whole run), the counter that names the files that
            # travel and the list of those taken in stay.
            if name in ("tansy.seq", "tansy.got"):
                continue
            if name != "tansy.jnl" or os.path.getsize(path) != 0:
                found.append(path)
    found += [os.path.join(board.mail, name) for name in os.listdir(board.mail)
              if name.endswith(".busy")]
    return found
