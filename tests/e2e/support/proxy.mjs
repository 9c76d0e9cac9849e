// Runs tinyproxy as a process that ends with the tests; it only accepts `user` with the password.

import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';

import { temporaryFolder } from './command.mjs';
import { freePort } from './ports.mjs';

/// The reason to skip tests with a proxy, or false. CI never skips them.
export const missingProxy =
    spawnSync('tinyproxy', ['-v']).error && !process.env.CI && 'tinyproxy is not installed';

/// The only sign that it listens is that it accepts a connection.
async function accepting(port, child) {
    for (;;) {
        const socket = connect(port, '127.0.0.1');
        try {
            await once(socket, 'connect');
            return;
        } catch (error) {
            if (child.exitCode !== null) {
                throw new Error(`tinyproxy ended with ${child.exitCode}`, { cause: error });
            }
            await delay(10);
        } finally {
            socket.destroy();
        }
    }
}

export async function startProxy(t) {
    const folder = temporaryFolder(t);
    const log = join(folder, 'log');
    const port = await freePort();
    writeFileSync(
        join(folder, 'conf'),
        [
            `Port ${port}`,
            'Listen 127.0.0.1',
            'BasicAuth user p4ssw0rd',
            `LogFile "${log}"`,
            'LogLevel Connect',
        ].join('\n'),
    );
    const child = spawn('tinyproxy', ['-d', '-c', join(folder, 'conf')], { stdio: 'ignore' });
    const ended = once(child, 'exit');
    const stop = () => child.kill();
    process.once('exit', stop); // even if the tests end badly
    t.after(async () => {
        stop();
        await ended;
    });
    await accepting(port, child);
    let seen = 0;
    return {
        url: `http://user:p4ssw0rd@127.0.0.1:${port}`,
        /// The request lines since the last call.
        requests() {
            const lines = [...readFileSync(log, 'utf8').matchAll(/ Request \(.*?\): (.*)/g)];
            const fresh = lines.slice(seen).map(([, line]) => line);
            seen = lines.length;
            return fresh;
        },
    };
}
