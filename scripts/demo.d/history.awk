# Prints access-log lines in the JSON form that Caddy writes ("handled request", "ts" in Unix
# seconds), for requests from `from` to `to` at a rate that follows the time of day.
# Variables: from, to (Unix seconds), seed; optionally outage_from/outage_to (a stretch with
# many 502s) and scan_from/scan_to (a client probing for well-known paths).
function pick(list, n) { return list[1 + int(rand() * n)] }

function emit(t, ip, method, host, uri, status, size, duration, agent) {
    printf "{\"level\":\"info\",\"ts\":%.7f,\"logger\":\"http.log.access.log0\",\"msg\":\"handled request\"," \
           "\"request\":{\"remote_ip\":\"%s\",\"remote_port\":\"%d\",\"proto\":\"HTTP/1.1\",\"method\":\"%s\"," \
           "\"host\":\"%s\",\"uri\":\"%s\",\"headers\":{\"User-Agent\":[\"%s\"],\"Accept\":[\"*/*\"]}}," \
           "\"user_id\":\"\",\"duration\":%.9f,\"size\":%d,\"status\":%d," \
           "\"resp_headers\":{\"Server\":[\"Caddy\"],\"Content-Type\":[\"text/html; charset=utf-8\"]}}\n",
           t, ip, 30000 + int(rand() * 30000), method, host, uri, agent, duration, size, status
}

function request(t,    r, host, uri, status, size, method) {
    host = pick(hosts, nhosts)
    method = "GET"
    r = rand()
    if (t >= scan_from && t < scan_to && rand() < 0.7) {
        emit(t, "203.0.113.66", "GET", host, pick(probes, nprobes), 404, 9, 0.0002 + rand() * 0.001, "zgrab/0.x")
        return
    }
    if (r < 0.78) {
        uri = pick(pages, npages)
        status = 200
        size = 800 + int(rand() * 60000)
        if (uri ~ /^\/api\// && rand() < 0.3) method = "POST"
    } else if (r < 0.85) {
        uri = "/old-page"; status = 301; size = 0
    } else if (r < 0.93) {
        uri = pick(missing, nmissing); status = 404; size = 9
    } else if (r < 0.96) {
        uri = "/admin"; status = 403; size = 9
    } else {
        uri = "/checkout"; status = (rand() < 0.5) ? 500 : 503; size = 21
    }
    if (t >= outage_from && t < outage_to && rand() < 0.8) { status = 502; size = 0 }
    emit(t, pick(ips, nips), method, host, uri, status, size,
         0.0004 + rand() * rand() * rand() * 0.6, pick(agents, nagents))
}

BEGIN {
    srand(seed)
    nhosts = split("www.demo.test www.demo.test www.demo.test shop.demo.test shop.demo.test " \
                   "api.demo.test api.demo.test api.demo.test blog.demo.test static.demo.test", hosts, " ")
    npages = split("/ / /products /products?page=2 /products/42 /api/items /api/items?id=7 /api/cart " \
                   "/static/app.js /static/style.css /static/hero.jpg /blog/2026/winter-release", pages, " ")
    nmissing = split("/missing.html /favicon.ico /robots.txt /api/v0/items", missing, " ")
    nprobes = split("/wp-login.php /.env /xmlrpc.php /phpmyadmin/ /.git/config", probes, " ")
    nips = split("192.0.2.10 192.0.2.10 192.0.2.23 192.0.2.77 198.51.100.4 198.51.100.4 198.51.100.4 " \
                 "198.51.100.38 198.51.100.200 203.0.113.5 203.0.113.9 203.0.113.120 10.0.4.2 10.0.4.3", ips, " ")
    nagents = split("Mozilla/5.0 (X11; Linux x86_64) Firefox/133.0|Mozilla/5.0 (Macintosh) Safari/605.1|" \
                    "curl/7.88.1|Go-http-client/1.1|Mozilla/5.0 (compatible; Googlebot/2.1)", agents, "|")
    if (outage_from == "") outage_from = outage_to = 0
    if (scan_from == "") scan_from = scan_to = 0

    t = from
    while (1) {
        # About 0.01 requests per second at night and 0.06 in the afternoon.
        hour = (t % 86400) / 3600
        rate = 0.01 + 0.05 * (1 - cos(2 * 3.14159265 * (hour - 3) / 24)) / 2
        if (t >= scan_from && t < scan_to) rate *= 6
        if (t >= outage_from && t < outage_to) rate *= 3
        t += -log(1 - rand()) / rate
        if (t >= to) break
        request(t)
    }
}
