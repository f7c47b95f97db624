// The naive reference for emberwick-ingest: every line of a Caddy access log decoded with
// encoding/json into a struct, folded into the same totals, printed in the same form.
//
//	naive-ingest FILE
package main

import (
	"bufio"
	"encoding/json"
	"fmt"
	"os"
)

type request struct {
	RemoteIP string `json:"remote_ip"`
	ClientIP string `json:"client_ip"`
	Proto    string `json:"proto"`
	Method   string `json:"method"`
	Host     string `json:"host"`
	URI      string `json:"uri"`
}

type entry struct {
	Level    string  `json:"level"`
	Ts       float64 `json:"ts"`
	Logger   string  `json:"logger"`
	Request  request `json:"request"`
	Duration float64 `json:"duration"`
	Size     int64   `json:"size"`
	Status   int64   `json:"status"`
}

func main() {
	if len(os.Args) != 2 {
		fmt.Fprintln(os.Stderr, "usage: naive-ingest FILE")
		os.Exit(2)
	}
	file, err := os.Open(os.Args[1])
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	defer file.Close()

	var lines, requests, bytes, skipped int64
	var durationSum float64
	classes := map[int64]int64{}
	hosts := map[string]int64{}
	ips := map[string]int64{}

	scanner := bufio.NewScanner(file)
	scanner.Buffer(make([]byte, 1<<20), 1<<20)
	for scanner.Scan() {
		lines++
		var e entry
		if json.Unmarshal(scanner.Bytes(), &e) != nil || e.Request.Host == "" || e.Status == 0 {
			skipped++
			continue
		}
		requests++
		bytes += e.Size
		classes[e.Status/100]++
		hosts[e.Request.Host]++
		ip := e.Request.RemoteIP
		if e.Request.ClientIP != "" {
			ip = e.Request.ClientIP
		}
		ips[ip]++
		durationSum += e.Duration * 1000
	}
	if err := scanner.Err(); err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	avg := 0.0
	if requests > 0 {
		avg = durationSum / float64(requests)
	}
	fmt.Printf("lines %d\nrequests %d\nskipped %d\nbytes %d\navg_ms %.3f\n2xx %d\n3xx %d\n4xx %d\n5xx %d\nhosts %d\nips %d\n",
		lines, requests, skipped, bytes, avg, classes[2], classes[3], classes[4], classes[5], len(hosts), len(ips))
}
