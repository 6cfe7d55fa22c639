#!/usr/bin/env python3
"""Reads OBS Studio's statistics through obs-websocket once a second and
prints each reading as one line of JSON, with the time it was read (seconds
since the epoch, "wall"): where in a run OBS missed its frames, not only how
many.

Usage: obs_stats.py PORT
Runs until OBS closes the connection or the script is stopped.
"""
import json
import sys
import time

from obs_request import Connection


def main(arguments):
    if len(arguments) != 1:
        sys.exit(__doc__)
    connection = Connection(int(arguments[0]))
    if connection.receive().get("op") != 0:
        sys.exit("obs_stats: OBS did not say hello")
    connection.send({"op": 1, "d": {"rpcVersion": 1, "eventSubscriptions": 0}})
    while connection.receive().get("op") != 2:
        pass
    start = time.monotonic()
    number = 0
    while True:
        number += 1
        connection.send({"op": 6, "d": {"requestType": "GetStats", "requestId": str(number), "requestData": {}}})
        while True:
            message = connection.receive()
            if message.get("op") == 7 and message["d"].get("requestId") == str(number):
                break
        reading = message["d"].get("responseData", {})
        reading["wall"] = time.time()
        print(json.dumps(reading), flush=True)
        time.sleep(max(0.0, start + number - time.monotonic()))


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except KeyboardInterrupt:
        pass
