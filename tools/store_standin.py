#!/usr/bin/env python3
"""A stand-in of the store service for the tests: speaks the store's API on 127.0.0.1.

    store_standin.py --data FILE [--port 0] [--tls CERT KEY]

Prints "PORT n" once it listens; ends on SIGTERM or when its parent ends.

The data file (JSON) holds "client_id", "client_secret", "basic" (the expected Basic code),
"users" (each: email, password, token, and the record fields of /api/me), "tokens" (extra valid
tokens: token -> e-mail) and "notifications" (per e-mail: a list of notification objects).
The store's lists, served in pages of "page_size" (default 100) elements: "products" (product
objects of /api/products, with "timestamp" beside each page), "library" and "prices" (per e-mail:
owned-product objects of /api/library, price objects of /api/me/product-prices) and "ratings"
(the objects of /api/products/ratings). The paged requests must name their query keys in the
client's order with server_api=2 and ecosystem_id=1, else 400.
Publishing: POST /api/products with a form creates product "next_product_id" (default 900) when
the form has every field the store checks (else 422 with "errors"); POST /api/products/<id>/icon,
/placeholder and /builds take one uploaded part each (the field and its file name are checked).

Cart and orders: "carts" (per e-mail: the product ids in the user's cart) and "cart_prices"
(product id -> cents) give GET /api/cart and /api/cart/price ("formatted_price" of the cart's
sum); POST /api/cart/<ids> and /api/cart/<ids>/delete add and remove ids (joined by ",").
POST /api/products/<ids>/orders records the order in "orders" (per e-mail) and answers 201 with
"confirmation_number" ("next_confirmation", default 123, counting up); a user's "order_reply"
(e.g. {"status": 422, "message": "..."}) answers instead; other statuses and stalls by the faults.

Files: "downloads" (product id -> entry, served at /api/products/<id>/builds/<build>/download after
"preparing" replies of 202), "images" and "sounds" (id -> entry, at /api/images/<id> and
/api/sounds/<id>); an entry has "file" (a path) or "text", "type", and "filename" or "disposition"
(the raw Content-Disposition). GET /api/products/<ids>/prepare answers 200.

Reviews: "reviews" (product id -> {"product_id", "avg_rating", "num_reviews", "data": [...]}) served
at GET /api/products/<id>/reviews (404 for an id without an entry). Switches of an entry:
"omit_product_id": true leaves "product_id" out, "generate": n adds n made-up reviews, "status": n
answers that status, "raw": "text" answers that text (type text/html) instead of JSON.
POST /api/reviews takes a strictly parsed JSON object (no NaN, no "\a" or other non-JSON escape)
of "product_id" (number), "rating" (number 1 to 5), "title", "username", "comment" (non-empty
texts): recorded in "posted_reviews" (per e-mail: the parsed objects) and added to the product's
"reviews" entry (replacing the user's earlier one), 201; else 422 with "errors" (a body that is no
JSON object: 400). "review_reply": {"status": n} answers that status instead, recording nothing.

Test controls:
  POST /__control  {"path": "/api/me", "status": 500, "body": "raw text", "type": "text/html",
                    "stall": "headers" | "body", "after": n, "length": n, "redirect": "url",
                    "endless": true, "count": n, "nolength": true, "cut": true,
                    "disposition": "attachment; ...",
                    "page": n, "delay": ms}          a fault for the next count requests of path
                                                     (with "page": only of that page; a fault of
                                                     only "delay" (and "page") serves normally
                                                     after the wait; "cut" closes the connection
                                                     after the body, short of "length")
                   {"reset": true}                   drops every fault and the request log
                   {"user": "e-mail", "set": {...}}  changes fields of a user
                   {"data": {...}}                   replaces top-level entries of the data
  GET  /__requests  every request so far: method, path, headers, body, time (its arrival in
                    seconds of a monotonic clock)
"""

import argparse
import base64
import json
import os
import signal
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, unquote, urlsplit

PUBLISH_FIELDS = ["product_type", "product_type_id", "manufacturer_id", "name", "package_name", "class_name"]
UPLOADS = {"icon": ("icon", "icon.png"), "placeholder": ("placeholder", "placeholder.png"), "builds": ("file", None)}

PAGED_KEYS = {
    "/api/products": ["server_api", "ecosystem_id", "api_version", "page"],
    "/api/library": ["ecosystem_id", "api_version", "server_api", "page"],
    "/api/me/product-prices": ["server_api", "ecosystem_id", "api_version", "page"],
}

STOP = threading.Event()
LOCK = threading.Lock()
STATE = {"data": {}, "faults": {}, "requests": []}


def find_user(field, value):
    for user in STATE["data"].get("users", []):
        if user.get(field) == value:
            return user
    return None


def user_for_token(token):
    if not token:
        return None
    user = find_user("token", token)
    if user is None:
        email = STATE["data"].get("tokens", {}).get(token)
        if email:
            user = find_user("email", email)
    return user


def user_record(user):
    keys = ("id", "name", "email", "username", "allow_notifications", "roles", "manufacturers")
    return {"data": {k: user[k] for k in keys if k in user}}


def parse_multipart(body, content_type):
    """The form's fields, or None when the framing is wrong (no boundary, no closing delimiter)."""
    marker = "boundary="
    if "multipart/form-data" not in content_type or marker not in content_type:
        return None
    boundary = content_type.split(marker, 1)[1].strip().strip('"').encode()
    delimiter = b"--" + boundary
    if not body.rstrip(b"\r\n").endswith(delimiter + b"--"):
        return None
    fields = {}
    for part in body.split(delimiter)[1:]:
        if part.startswith(b"--"):
            break
        part = part[2:] if part.startswith(b"\r\n") else part
        head, sep, value = part.partition(b"\r\n\r\n")
        if not sep or not value.endswith(b"\r\n"):
            return None
        name = head.decode("utf-8", "replace").split('name="', 1)[-1].split('"', 1)[0]
        fields[name] = value[:-2].decode("utf-8", "replace")
    return fields


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def reply(self, status, payload=None, raw=None, content_type="application/json", headers=None):
        body = raw if raw is not None else json.dumps(payload if payload is not None else {}).encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for key, value in (headers or {}).items():
            self.send_header(key, value)
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self, method):
        arrival = time.monotonic()
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        path = urlsplit(self.path).path

        if path == "/__control":
            return self.control(json.loads(body or b"{}"))
        if path == "/__requests":
            with LOCK:
                return self.reply(200, STATE["requests"])

        with LOCK:
            STATE["requests"].append({"method": method, "path": self.path, "time": arrival,
                                      "headers": {k: v for k, v in self.headers.items()},
                                      # NULs of uploaded files would end the text for a JSON reader
                                      "body": body.decode("utf-8", "replace").replace("\x00", "\\0")})
            fault = STATE["faults"].get(path)
            if fault is not None and "page" in fault and dict(parse_qsl(urlsplit(self.path).query)).get("page") != str(fault["page"]):
                fault = None
            if fault is not None:
                fault["count"] = fault.get("count", 1 << 30) - 1
                if fault["count"] <= 0:
                    del STATE["faults"][path]

        if fault is not None and set(fault) <= {"path", "count", "delay", "page"}:
            STOP.wait(fault.get("delay", 0) / 1000.0)
            fault = None
        if fault is not None:
            return self.fault(fault)
        return self.serve(method, path, body)

    def control(self, command):
        with LOCK:
            if command.get("reset"):
                STATE["faults"].clear()
                STATE["requests"].clear()
            if "data" in command:
                STATE["data"].update(command["data"])
            if "user" in command:
                user = find_user("email", command["user"])
                if user is not None:
                    user.update(command.get("set", {}))
            if "path" in command:
                STATE["faults"][command["path"]] = dict(command)
        self.reply(200, {"ok": True})

    def fault(self, f):
        if f.get("stall") == "headers":
            STOP.wait(120)
            return
        if "redirect" in f:
            return self.reply(f.get("status", 302), {}, headers={"Location": f["redirect"]})
        status = f.get("status", 200)
        body = f.get("body", "").encode()
        self.send_response(status)
        self.send_header("Content-Type", f.get("type", "application/json"))
        if f.get("endless"):
            self.send_header("Content-Length", str(1 << 40))
            self.end_headers()
            chunk = b"[" * 65536
            try:
                while not STOP.is_set():
                    self.wfile.write(chunk)
            except OSError:
                pass
            return
        if "disposition" in f:
            self.send_header("Content-Disposition", f["disposition"])
        if f.get("nolength"):
            # The end of the body is the end of the connection.
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(f.get("length", len(body))))
        self.end_headers()
        if f.get("stall") == "body":
            self.wfile.write(body[:f.get("after", 0)])
            self.wfile.flush()
            STOP.wait(120)
            return
        self.wfile.write(body)
        if f.get("cut"):
            # The transfer breaks off: the client is left short of the announced length.
            self.wfile.flush()
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def bearer_user(self):
        auth = self.headers.get("Authorization", "")
        return user_for_token(auth[7:]) if auth.startswith("Bearer ") else None

    def paged(self, path, elements, extra=None):
        query = parse_qsl(urlsplit(self.path).query, keep_blank_values=True)
        keys = [k for k, _ in query]
        values = dict(query)
        if (keys != PAGED_KEYS[path] or values.get("server_api") != "2" or values.get("ecosystem_id") != "1"
                or not values.get("page", "").isdigit() or not values.get("api_version", "").lstrip("-").isdigit()):
            return self.reply(400, {"message": "bad query", "keys": keys})
        size = int(STATE["data"].get("page_size", 100))
        last = max(1, (len(elements) + size - 1) // size)
        page = int(values["page"])
        reply = {"data": elements[(page - 1) * size:page * size],
                 "meta": {"current_page": page, "last_page": last}}
        reply.update(extra or {})
        return self.reply(200, reply)

    def serve_cart(self, method, path, user):
        """The cart and order endpoints; None for any other path."""
        data = STATE["data"]
        email = user["email"]
        parts = path.split("/")
        if method == "GET" and path == "/api/cart":
            with LOCK:
                return self.reply(200, cart_reply(data, email))
        if method == "GET" and path == "/api/cart/price":
            with LOCK:
                return self.reply(200, {"formatted_price": cart_reply(data, email)["data"]["formatted_price"]})
        if method == "POST" and len(parts) in (4, 5) and parts[1:3] == ["api", "cart"] and (len(parts) == 4 or parts[4] == "delete"):
            ids = [i for i in unquote(parts[3]).split(",") if i]
            with LOCK:
                cart = data.setdefault("carts", {}).setdefault(email, [])
                for i in ids:
                    if len(parts) == 4 and i not in cart:
                        cart.append(i)
                    elif len(parts) == 5 and i in cart:
                        cart.remove(i)
                return self.reply(200, cart_reply(data, email))
        if method == "POST" and len(parts) == 5 and parts[1:3] == ["api", "products"] and parts[4] == "orders":
            ids = unquote(parts[3]).split(",")
            with LOCK:
                data.setdefault("orders", {}).setdefault(email, []).append(ids)
                special = user.get("order_reply")
                if special:
                    return self.reply(int(special.get("status", 422)), {"message": special.get("message", "")})
                number = int(data.get("next_confirmation", 123))
                data["next_confirmation"] = number + 1
                cart = data.setdefault("carts", {}).setdefault(email, [])
                cart[:] = [i for i in cart if i not in ids]
            return self.reply(201, {"data": {"confirmation_number": number}})
        return None

    def serve_reviews(self, method, path, body, user):
        """The product reviews and the posting of a review; None for any other path."""
        data = STATE["data"]
        parts = path.split("/")
        if method == "GET" and len(parts) == 5 and parts[1:3] == ["api", "products"] and parts[4] == "reviews":
            with LOCK:
                entry = data.get("reviews", {}).get(unquote(parts[3]))
                entry = json.loads(json.dumps(entry)) if entry is not None else None
            if entry is None:
                return self.reply(404, {"message": "Not Found"})
            if "raw" in entry:
                return self.reply(int(entry.get("status", 200)), raw=entry["raw"].encode(), content_type="text/html")
            if "status" in entry:
                return self.reply(int(entry["status"]), {"message": "switched"})
            reply = {k: v for k, v in entry.items() if k not in ("omit_product_id", "generate")}
            reply.setdefault("product_id", int(parts[3]))
            reply.setdefault("data", [])
            for i in range(int(entry.get("generate", 0))):
                reply["data"].append({"title": "Review %d" % i, "rating": 1 + i % 5, "comment": "Text of review %d" % i,
                                      "username": "user%d" % i, "created_at": "2026-01-01 00:00:00"})
            if entry.get("omit_product_id"):
                reply.pop("product_id", None)
            return self.reply(200, reply)
        if method == "POST" and path == "/api/reviews":
            special = data.get("review_reply")
            if special:
                return self.reply(int(special.get("status", 500)), {"message": "switched"})

            def refuse_constant(name):
                raise ValueError("not JSON: " + name)
            try:
                review = json.loads(body.decode("utf-8"), parse_constant=refuse_constant)
            except ValueError as e:
                return self.reply(400, {"message": "invalid JSON", "error": str(e)})
            if not isinstance(review, dict):
                return self.reply(400, {"message": "invalid JSON"})
            errors = {}
            if not isinstance(review.get("product_id"), int) or isinstance(review.get("product_id"), bool):
                errors["product_id"] = ["The product id must be a number."]
            rating = review.get("rating")
            if not isinstance(rating, int) or isinstance(rating, bool) or not 1 <= rating <= 5:
                errors["rating"] = ["The rating must be between 1 and 5."]
            for key in ("title", "username", "comment"):
                if not isinstance(review.get(key), str) or not review.get(key):
                    errors[key] = ["The %s field is required." % key]
            if errors:
                return self.reply(422, {"message": "The given data was invalid.", "errors": errors})
            with LOCK:
                data.setdefault("posted_reviews", {}).setdefault(user["email"], []).append(review)
                entry = data.setdefault("reviews", {}).setdefault(str(review["product_id"]), {"data": []})
                entry.setdefault("data", [])
                entry["data"] = [r for r in entry["data"] if r.get("username") != review["username"]]
                entry["data"].append({"title": review["title"], "rating": rating, "comment": review["comment"],
                                      "username": review["username"], "created_at": "2026-12-15 07:00:00"})
                entry["num_reviews"] = len(entry["data"])
                ratings = [r["rating"] for r in entry["data"] if isinstance(r.get("rating"), int)]
                entry["avg_rating"] = sum(ratings) / max(1, len(ratings))
            return self.reply(201, {"data": review})
        return None

    def serve(self, method, path, body):
        data = STATE["data"]
        if method == "POST" and path == "/oauth/token":
            if self.headers.get("Authorization", "") != "Basic " + data.get("basic", ""):
                return self.reply(401, {"message": "bad client"})
            fields = parse_multipart(body, self.headers.get("Content-Type", ""))
            if fields is None:
                return self.reply(400, {"message": "malformed form"})
            if (fields.get("grant_type") != "password" or fields.get("client_id") != data.get("client_id")
                    or fields.get("client_secret") != data.get("client_secret") or fields.get("scope") != "*"):
                return self.reply(400, {"message": "bad grant"})
            user = find_user("email", fields.get("username"))
            if user is None or user.get("password") != fields.get("password"):
                return self.reply(401, {"message": "invalid credentials"})
            return self.reply(200, {"token_type": "Bearer", "access_token": user["token"]})

        user = self.bearer_user()
        if user is None:
            return self.reply(401, {"message": "Unauthenticated."})

        handled = self.serve_cart(method, path, user)
        if handled is None:
            handled = self.serve_reviews(method, path, body, user)
        if handled is not None:
            return handled

        if method == "POST" and path == "/api/oauth/token/check":
            return self.reply(200, {"valid": True})
        if method == "GET" and path == "/api/me":
            return self.reply(200, user_record(user))
        if method == "POST" and path == "/api/me/settings":
            settings = json.loads(body or b"{}")
            if "notifications" in settings:
                with LOCK:
                    user["allow_notifications"] = bool(settings["notifications"])
            return self.reply(200, user_record(user))
        if method == "POST" and path == "/api/products":
            fields = dict(parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True))
            missing = [k for k in PUBLISH_FIELDS if not fields.get(k)]
            if missing:
                return self.reply(422, {"message": "The given data was invalid.",
                                        "errors": {k: ["The %s field is required." % k.replace("_", " ")] for k in missing}})
            with LOCK:
                ident = int(data.get("next_product_id", 900))
                data["next_product_id"] = ident + 1
                data.setdefault("published", {})[str(ident)] = {"form": fields, "uploads": {}}
            return self.reply(201, {"data": {"id": ident, "name": fields["name"], "type": fields["product_type"],
                                             "package_name": fields["package_name"], "class_name": fields["class_name"],
                                             "edit_url": "https://www.example.com/products/%d/edit" % ident}})
        if method == "POST" and path.startswith("/api/products/") and path.count("/") == 4:
            ident, kind = path.split("/")[3], path.split("/")[4]
            published = data.get("published", {}).get(ident)
            if published is None or kind not in UPLOADS:
                return self.reply(404, {"message": "Not Found"})
            field, filename = UPLOADS[kind]
            content_type = self.headers.get("Content-Type", "")
            head = body[:2048].decode("utf-8", "replace")
            if ("multipart/form-data" not in content_type or ('name="%s"' % field) not in head
                    or (filename is not None and ('filename="%s"' % filename) not in head)):
                return self.reply(422, {"message": "The given data was invalid.", "errors": {kind: ["No %s." % field]}})
            with LOCK:
                published["uploads"][kind] = len(body)
            return self.reply(200, {})
        if method == "GET" and path == "/api/products":
            return self.paged(path, data.get("products", []), {"timestamp": data.get("timestamp", "")})
        if method == "GET" and path == "/api/library":
            return self.paged(path, data.get("library", {}).get(user["email"], []))
        if method == "GET" and path == "/api/me/product-prices":
            return self.paged(path, data.get("prices", {}).get(user["email"], []))
        if method == "GET" and path == "/api/products/ratings":
            return self.reply(200, {"data": data.get("ratings", [])})
        if method == "GET" and path == "/api/notifications":
            return self.reply(200, {"data": data.get("notifications", {}).get(user["email"], [])})
        if method == "POST" and path.startswith("/api/notifications/") and path.endswith("/read"):
            ident = unquote(path[len("/api/notifications/"):-len("/read")])
            with LOCK:
                for n in data.get("notifications", {}).get(user["email"], []):
                    if str(n.get("id")) == ident:
                        n["has_read"] = True
            return self.reply(200, {})
        if method == "GET":
            served = self.serve_files(path)
            if served is not None:
                return served
        return self.reply(404, {"message": "Not Found"})

    def serve_files(self, path):
        """Product builds, prepare calls, pictures and sound previews; None for other paths."""
        data = STATE["data"]
        parts = path.split("/")
        if len(parts) == 5 and parts[1:3] == ["api", "products"] and parts[4] == "prepare":
            ids = [i for i in unquote(parts[3]).split(",") if i]
            return self.reply(200, {"data": {"prepared": len(ids)}})
        if len(parts) == 7 and parts[1:3] == ["api", "products"] and parts[4] == "builds" and parts[6] == "download":
            entry = data.get("downloads", {}).get(unquote(parts[3]))
            if entry is None:
                return self.reply(404, {"message": "Not Found"})
            with LOCK:
                preparing = entry.get("preparing", 0)
                entry["preparing"] = preparing - 1
            if preparing > 0:
                return self.reply(202, {"message": "Preparing"})
            return self.send_file(entry, "application/octet-stream")
        for kind, default_type in (("images", "image/png"), ("sounds", "audio/mpeg")):
            if len(parts) == 4 and parts[1:3] == ["api", kind]:
                entry = data.get(kind, {}).get(unquote(parts[3]))
                if entry is None:
                    return self.reply(404, {"message": "Not Found"})
                return self.send_file(entry, default_type)
        return None

    def send_file(self, entry, default_type):
        """An entry: "file" (a path) or "text", "type", and "filename" or "disposition" (the raw header)."""
        if "file" in entry:
            with open(entry["file"], "rb") as f:
                body = f.read()
        else:
            body = entry.get("text", "").encode()
        headers = {}
        if "disposition" in entry:
            headers["Content-Disposition"] = entry["disposition"]
        elif "filename" in entry:
            headers["Content-Disposition"] = 'attachment; filename="%s"' % entry["filename"]
        return self.reply(200, raw=body, content_type=entry.get("type", default_type), headers=headers)


def cart_reply(data, email):
    ids = data.setdefault("carts", {}).setdefault(email, [])
    prices = data.get("cart_prices", {})
    cents = sum(int(prices.get(i, 0)) for i in ids)
    formatted = "$%d" % (cents // 100) if cents % 100 == 0 else "$%d.%02d" % (cents // 100, cents % 100)
    return {"data": {"cart": [{"id": i} for i in ids], "formatted_price": formatted}}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    args = parser.parse_args()

    with open(args.data, encoding="utf-8") as f:
        STATE["data"] = json.load(f)

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)

    def stop(*_):
        STOP.set()
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    parent = os.getppid()

    def watch_parent():
        while not STOP.is_set():
            if os.getppid() != parent:
                stop()
                return
            time.sleep(0.5)

    threading.Thread(target=watch_parent, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()
    server.server_close()


if __name__ == "__main__":
    main()
