# One hostile client against a maker-service binary, with its memory and CPU time read from
# /proc. Used by hostile_input_bench.sh. Usage: hostile_service_probe.py BINARY PORT upload|deep|wide|fds
import socket, subprocess, sys, time, os, resource
binary, port = sys.argv[1], int(sys.argv[2])
def start(extra_prefix=()):
    p = subprocess.Popen(list(extra_prefix)+[binary, "--listen", "127.0.0.1:%d" % port], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    time.sleep(1.0)
    return p
def rss(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmRSS") or line.startswith("VmHWM"):
            print("   ", line.strip())
def cpu(pid):
    f = open("/proc/%d/stat" % pid).read().split(")")[1].split()
    return (int(f[11]) + int(f[12])) / os.sysconf("SC_CLK_TCK")
def post(body, path="/api/v1/authn/pair", timeout=60):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    head = ("POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: application/json\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % (path, port, len(body))).encode()
    t = time.time()
    try:
        s.sendall(head)
        view = memoryview(body)
        for i in range(0, len(body), 1 << 20):
            s.sendall(view[i:i + (1 << 20)])
    except Exception as e:
        pass
    try:
        data = s.recv(200)
    except Exception as e:
        data = repr(e).encode()
    s.close()
    return time.time() - t, data.split(b"\r\n")[0]
what = sys.argv[3]
if what == "upload":
    p = start()
    print(" idle"); rss(p.pid)
    print(" 100 MB body:", post(b"x" * (100 << 20)))
    rss(p.pid)
    print(" alive:", p.poll() is None)
    p.kill()
elif what == "deep":
    p = start()
    body = b'{"a":' + b"[" * 100000 + b"]" * 100000 + b',"b":1}'
    print(" deep body:", post(body))
    time.sleep(0.5)
    print(" alive:", p.poll() is None, "exit", p.poll())
    p.kill()
elif what == "wide":
    p = start()
    for n in (60000, 200000):
        body = ("{" + ",".join('"k%d":%d' % (i, i) for i in range(n)) + "}").encode()
        c0 = cpu(p.pid)
        print(" %d members (%d bytes):" % (n, len(body)), post(body), "service CPU %.2f s" % (cpu(p.pid) - c0))
    p.kill()
elif what == "fds":
    p = start(("prlimit", "--nofile=64"))
    socks = []
    for i in range(100):
        try:
            socks.append(socket.create_connection(("127.0.0.1", port), timeout=2))
        except Exception as e:
            break
    time.sleep(0.5)
    c0 = cpu(p.pid); time.sleep(2); c1 = cpu(p.pid)
    print(" %d idle connections; service CPU in 2 s: %.2f s" % (len(socks), c1 - c0))
    for s in socks: s.close()
    time.sleep(1)
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=5)
        s.sendall(b"GET /demo/ HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
        print(" after closing them:", s.recv(100).split(b"\r\n")[0])
    except Exception as e:
        print(" after closing them:", e)
    p.kill()
