-- The job queue under concurrency: a second worker skips a job another worker holds instead of
-- waiting for it, and a job whose worker went silent is claimed again. Needs committed rows
-- and a second connection (dblink); everything is removed at the end.
\set ON_ERROR_STOP 1
create extension if not exists dblink with schema tests;
select format('host=127.0.0.1 port=%s dbname=%s user=postgres', current_setting('port'), current_database()) as conninfo \gset

select tests.new_user('worker-a@example.org') as anna \gset
begin;
select tests.act_as(:'anna');
insert into public.groups (name, owner_id) values ('Queue', :'anna') returning id as band \gset
select s.id as song1, s.original_path as path1 from public.register_song(:'band', 'Eins', '', 'wav', 10, repeat('e', 64), 'de') s \gset
select tests.put_object('songs', :'path1', 10);
select public.complete_song_upload(:'song1');
select s.id as song2, s.original_path as path2 from public.register_song(:'band', 'Zwei', '', 'wav', 10, repeat('f', 64), 'de') s \gset
select tests.put_object('songs', :'path2', 10);
select public.complete_song_upload(:'song2');
commit;
select id as job1 from public.jobs where song_id = :'song1' \gset
select id as job2 from public.jobs where song_id = :'song2' \gset

-- Worker 1 (another connection) claims the oldest job and keeps its transaction open.
select tests.dblink_connect('worker1', :'conninfo');
select tests.dblink_exec('worker1', 'begin; set local role service_role');
select tests.eq((select id from tests.dblink('worker1', 'select id from public.claim_job(''w1'', array[''process_song''])') as t(id uuid)),
                :'job1'::uuid, 'worker 1 takes the oldest job');

-- Worker 2 gets the next job at once; a wait would hit the lock timeout.
begin;
set local lock_timeout = '2s';
select tests.act_as_service();
select tests.eq((select id from public.claim_job('w2', array['process_song'])), :'job2'::uuid, 'worker 2 skips the held job');
select tests.eq((select count(*) from public.claim_job('w2', array['process_song'])), 0::bigint, 'nothing else to claim');
commit;

-- Worker 1 gives up (its transaction ends); the job is free again.
select tests.dblink_exec('worker1', 'rollback');
select tests.dblink_disconnect('worker1');
begin;
select tests.act_as_service();
select tests.eq((select id from public.claim_job('w3', array['process_song'])), :'job1'::uuid, 'released job claimed');
-- A stopping worker hands its job back: queued again, the song waits again, no attempt counted;
-- only the holder may do that.
select tests.fails(format('select public.release_job(%L, %L)', :'job1', 'w2'),
                   format('Der Auftrag %s läuft nicht (mehr) bei diesem Worker.', :'job1'));
select public.release_job(:'job1', 'w3');
select tests.eq((select status || ' ' || attempts || ' ' || coalesce(locked_by, '-') from public.jobs where id = :'job1'),
                'queued 0 -', 'handed-back job queued');
select tests.eq((select status from public.songs where id = :'song1'), 'uploaded', 'song waits again');
select tests.eq((select id || ' ' || attempts from public.claim_job('w3', array['process_song'])), :'job1' || ' 1', 'handed-back job claimed again');
-- A worker that went silent for over 30 minutes loses its job to the next one.
select tests.act_as_admin();
update public.jobs set locked_at = now() - interval '31 minutes' where id = :'job2';
select tests.act_as_service();
select tests.eq((select id || ' ' || attempts from public.claim_job('w4', array['process_song'])), :'job2' || ' 2', 'stale job reclaimed');
-- A worker may set a shorter lease: a job silent for 5 s stays within 10 s, not within 3 s.
select tests.act_as_admin();
update public.jobs set locked_at = now() - interval '5 seconds' where id = :'job1';
select tests.act_as_service();
select tests.eq((select count(*) from public.claim_job('w5', array['process_song'], 10)), 0::bigint, 'job kept within a longer lease');
select tests.eq((select id || ' ' || locked_by from public.claim_job('w5', array['process_song'], 3)), :'job1' || ' w5', 'job reclaimed after a short lease');
select tests.fails(format('select public.fail_job(%L, %L, %L)', :'job2', 'w2', 'zu spät'),
                   format('Der Auftrag %s läuft nicht (mehr) bei diesem Worker.', :'job2'));
select public.fail_job(:'job2', 'w4', 'Die Datei ist beschädigt.');
select tests.act_as(:'anna');
select tests.eq((select status || ' / ' || error_message from public.songs where id = :'song2'),
                'failed / Die Datei ist beschädigt.', 'failure shown on the song');
commit;

-- Clean up the committed rows.
delete from public.groups where id = :'band';
delete from storage.objects where bucket_id = 'songs' and name in (:'path1', :'path2');
delete from auth.users where id = :'anna';
