// The demo web sign-in: pairing code and number-matching sign-in against this service.
"use strict";

const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);

function showError(message) {
    $("error").textContent = message;
    $("error").hidden = false;
}

async function call(method, path, body) {
    const response = await fetch(path, {
        method,
        headers: body ? { "Content-Type": "application/json" } : {},
        body: body ? JSON.stringify(body) : undefined,
    });
    const data = await response.json();
    if (!response.ok) throw new Error(data.error || "The service answered " + response.status + ".");
    return data;
}

async function showPairing(username) {
    try {
        const data = await call("POST", "/demo/api/pairing", { username });
        $("qr").innerHTML = data.qr_svg; // made by this service from the link alone
        $("pair-link").textContent = data.link;
        $("pair-link").href = data.link;
        // The same pairing as the app's own link: the desktop hands it to TAVERO Authenticator,
        // which asks before it pairs.
        const server = new URL(data.link).origin;
        $("open-in-app").href = "olvaauthenticator://open/pair?t=" + encodeURIComponent(data.token) +
            "&s=" + encodeURIComponent(server);
        $("expires").textContent = String(Math.round(data.expires_in / 60));
        $("pairing").hidden = false;
        $("error").hidden = true;
    } catch (e) {
        showError(e.message);
    }
}

const outcomes = {
    approved: "Approved — you are signed in.",
    denied: "Denied — this sign-in was blocked.",
    expired: "Expired — nobody answered in time.",
};

async function watch(challenge) {
    try {
        const data = await call("GET", "/demo/api/signin/" + encodeURIComponent(challenge));
        $("number").textContent = String(data.number);
        $("challenge").textContent = challenge;
        $("seconds").textContent = String(data.seconds_left);
        if (data.status === "pending") {
            $("waiting").hidden = false;
            setTimeout(() => watch(challenge), 1000);
            return;
        }
        $("waiting").hidden = true;
        $("outcome").dataset.status = data.status;
        $("outcome").textContent = outcomes[data.status] || data.status;
        $("outcome").hidden = false;
    } catch (e) {
        showError(e.message);
    }
}

async function startSignIn(username) {
    try {
        const data = await call("POST", "/demo/api/signin", { username, agent: navigator.userAgent });
        $("number").textContent = String(data.number);
        $("challenge").textContent = data.challenge;
        $("seconds").textContent = String(data.seconds_left);
        $("waiting").hidden = false;
        $("outcome").hidden = true;
        $("error").hidden = true;
        setTimeout(() => watch(data.challenge), 1000);
    } catch (e) {
        showError(e.message);
    }
}

function setUp() {
    const page = document.body.dataset.page;
    const user = params.get("user");
    if (user) $("username").value = user;
    if (page === "pair") {
        $("pair-form").addEventListener("submit", (event) => {
            event.preventDefault();
            showPairing($("username").value);
        });
        if (user) showPairing(user);
    } else if (page === "signin") {
        $("signin-form").addEventListener("submit", (event) => {
            event.preventDefault();
            startSignIn($("username").value);
        });
        if (params.get("challenge")) watch(params.get("challenge"));
        else if (user) startSignIn(user);
    }
}

setUp();
