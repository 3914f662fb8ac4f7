"""A simulated internet for the boards: one network namespace per board, each with a tap
device on a vde switch of its own, and every board switch plugged into one hub switch
through a wirefilter that delays (and jitters) each packet, both ways.

    board namespace            (root namespace, unix sockets only)
    [mesh0 tap] -- vde_switch -- wirefilter -d 100+50 -- vde_switch (hub) -- ... other boards

No device of the machine's own namespace takes part: the boards reach one another and
nothing else. A partition is a set of nftables rules in the namespaces of the boards cut
off, dropping (silently, as a broken route does) every packet between them and the rest.

Everything made here is listed in the run's manifest as soon as it exists, so that the
cleanup (cleanup.py, also run by a guard process when the campaign itself is killed) can
undo it: processes by their pid, namespaces by their name.
"""

import ipaddress
import os
import subprocess
import time

SUBNET = ipaddress.ip_network("10.99.0.0/16")
PORT = 24554
TAP = "mesh0"


def run(*command, namespace=None, check=True):
    """Runs a command (in a namespace when given) and returns its output."""
    if namespace is not None:
        command = ("ip", "netns", "exec", namespace) + command
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, check=False)
    if check and result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)}: {result.stdout.strip()}")
    return result.stdout


def wait_for(path, what, seconds=10):
    deadline = time.monotonic() + seconds
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise RuntimeError(f"{what} did not start ({path} missing)")
        time.sleep(0.02)


def read_pid(path, what):
    wait_for(path, what)
    for _ in range(100):
        text = open(path).read().strip()
        if text:
            return int(text)
        time.sleep(0.02)
    raise RuntimeError(f"{what} wrote no pid to {path}")


class Internet:
    def __init__(self, root, manifest, delay="100+50"):
        self.root = root
        self.manifest = manifest
        self.delay = delay
        self.folder = os.path.join(root, "net")
        os.makedirs(self.folder, exist_ok=True)
        self.prefix = f"mesh-{os.getpid()}-"
        self.hub = os.path.join(self.folder, "hub")
        self.partitioned = []

    def namespace(self, index):
        return f"{self.prefix}{index}"

    @staticmethod
    def address(index):
        return str(SUBNET.network_address + 1 + index)

    def start_hub(self, ports):
        pidfile = os.path.join(self.folder, "hub.pid")
        run("vde_switch", "-s", self.hub, "-n", str(ports), "-d", "-p", pidfile)
        self.manifest.add_pid(read_pid(pidfile, "the hub switch"))

    def add_host(self, index):
        """A namespace with its own address, linked to the hub through a wirefilter."""
        namespace = self.namespace(index)
        run("ip", "netns", "add", namespace)
        self.manifest.add_namespace(namespace)
        switch = os.path.join(self.folder, f"switch{index}")
        pidfile = switch + ".pid"
        run("vde_switch", "-s", switch, "-t", TAP, "-d", "-p", pidfile, namespace=namespace)
        self.manifest.add_pid(read_pid(pidfile, f"board {index}'s switch"))
        pidfile = os.path.join(self.folder, f"wire{index}.pid")
        run("wirefilter", "-v", f"{switch}:{self.hub}", "-d", self.delay, "--daemon",
            "--pidfile", pidfile)
        self.manifest.add_pid(read_pid(pidfile, f"board {index}'s wirefilter"))
        prefix = f"{self.address(index)}/{SUBNET.prefixlen}"
        run("ip", "-n", namespace, "link", "set", "lo", "up")
        run("ip", "-n", namespace, "addr", "add", prefix, "dev", TAP)
        run("ip", "-n", namespace, "link", "set", TAP, "up")
        return namespace

    def partition(self, indices):
        """Cuts the boards of indices off from every other board (they still reach each
        other)."""
        inside = ", ".join(self.address(i) for i in indices)
        rules = f"""table inet mesh_partition {{
    set inside {{ type ipv4_addr; elements = {{ {inside} }} }}
    chain input {{
        type filter hook input priority 0; policy accept;
        ip saddr {SUBNET} ip saddr != @inside drop
    }}
    chain output {{
        type filter hook output priority 0; policy accept;
        ip daddr {SUBNET} ip daddr != @inside drop
    }}
}}
"""
        path = os.path.join(self.folder, "partition.nft")
        with open(path, "w") as file:
            file.write(rules)
        for index in indices:
            run("nft", "-f", path, namespace=self.namespace(index))
        self.partitioned = list(indices)

    def heal(self):
        for index in self.partitioned:
            run("nft", "delete", "table", "inet", "mesh_partition",
                namespace=self.namespace(index))
        self.partitioned = []


def namespaces_possible():
    """None when this machine lets the campaign make its network, else the reason why not."""
    if os.geteuid() != 0:
        return "network namespaces need root (run as root, or in a root container)"
    for tool in ("ip", "nft", "vde_switch", "wirefilter"):
        if subprocess.run(["sh", "-c", f"command -v {tool}"], stdout=subprocess.DEVNULL).returncode:
            return f"{tool} is missing (scripts/install-deps installs iproute2, nftables, vde2)"
    if not os.path.exists("/dev/net/tun"):
        return "/dev/net/tun is missing: tap devices cannot be made"
    probe = f"mesh-{os.getpid()}-probe"
    made = subprocess.run(["ip", "netns", "add", probe], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True)
    if made.returncode != 0:
        return f"ip netns add fails: {made.stdout.strip()}"
    subprocess.run(["ip", "netns", "del", probe])
    return None

