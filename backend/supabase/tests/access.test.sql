-- Access rules across every table and bucket: row rules on, members see only their bands,
-- nobody writes shared rows directly, procedures are pinned and not open to anonymous callers.
begin;
select tests.new_user('anna@example.org') as anna \gset
select tests.new_user('ben@example.org') as ben \gset
select tests.new_user('zoe@example.org') as zoe \gset
select tests.new_user('lonely@example.org') as lonely \gset

-- Band A with a row in every table; band B of a stranger with its own rows.
select tests.act_as(:'anna');
insert into public.groups (name, owner_id) values ('A', :'anna') returning id as band_a \gset
select public.create_group_invite(:'band_a');
select id as song, original_path as path from public.register_song(:'band_a', 'Lied', '', 'wav', 100, repeat('a', 64), 'de') \gset
select tests.put_object('songs', :'path', 100);
select public.complete_song_upload(:'song');
select tests.process_song(:'song', tests.chart('{P1,P2}', jsonb_build_array(
  tests.line('a', 0, 1000, '{P1}'), tests.line('b', 1000, 2000, '{P2}'))));
select tests.act_as(:'anna');
select public.save_chart(:'song', 1, (select chart from public.song_charts where song_id = :'song'));
select public.create_session(:'song', 2, 2, 'Anna') as session \gset
select public.create_group_invite(:'band_a') as token \gset
select tests.act_as(:'ben');
select public.join_group(:'token');
select public.join_session(:'session', 'Ben');
select public.set_session_ready(:'session', true, 1);
select tests.act_as(:'anna');
select public.set_session_ready(:'session', true, 1);
select public.start_session(:'session');
select tests.sing(:'session', 'a') as take \gset
select public.finish_recording(:'session', 0);
select public.start_mix(:'session', false, 0.4, 'clean', false, true);
select tests.act_as_service();
select public.finish_mix_job(id, 'w', 2000, :'band_a' || '/m.wav', :'band_a' || '/m.mp3')
from public.claim_job('w', array['mix']);
select tests.put_object(b, :'band_a' || '/' || b || '.bin', 10) from unnest(array['charts', 'stems', 'mixes']) b;

select tests.act_as(:'zoe');
insert into public.groups (name, owner_id) values ('B', :'zoe') returning id as band_b \gset
select id as song_b from public.register_song(:'band_b', 'B-Lied', '', 'mp3', 10, repeat('b', 64), 'de') \gset

select tests.act_as_admin();
-- Every table of the schema has row rules switched on.
select tests.eq((select string_agg(relname, ',') from pg_class
                 where relnamespace = 'public'::regnamespace and relkind = 'r' and not relrowsecurity),
                null::text, 'row-level security on every table');
select tests.eq((select count(*) from pg_class where relnamespace = 'public'::regnamespace and relkind = 'r'),
                12::bigint, 'the twelve tables');

-- The fixture really fills every table for band A.
select tests.ok(tests.visible(format('select * from public.%I where %s = %L', c.relname,
                  case c.relname when 'groups' then 'id' else 'group_id' end, :'band_a')) > 0,
                'fixture row in ' || c.relname)
from pg_class c where c.relnamespace = 'public'::regnamespace and c.relkind = 'r';

-- A signed-in user without a band sees nothing anywhere, objects included.
select tests.act_as(:'lonely');
select tests.eq(tests.visible(format('select * from public.%I', c.relname)), 0::bigint, 'no band, no rows: ' || c.relname)
from pg_class c where c.relnamespace = 'public'::regnamespace and c.relkind = 'r' and c.relname <> 'group_invites';
select tests.eq(tests.visible('select * from storage.objects'), 0::bigint, 'no band, no objects');

-- The member of band B sees only band B.
select tests.act_as(:'zoe');
select tests.eq(tests.visible(format('select * from public.%I where %s <> %L', c.relname,
                  case c.relname when 'groups' then 'id' else 'group_id' end, :'band_b')),
                0::bigint, 'only own band rows: ' || c.relname)
from pg_class c where c.relnamespace = 'public'::regnamespace and c.relkind = 'r' and c.relname <> 'group_invites';
select tests.eq(tests.visible('select * from public.songs'), 1::bigint, 'own song visible');
select tests.eq(tests.visible(format('select * from storage.objects where bucket_id = %L', b)), 0::bigint, 'no foreign objects in ' || b)
from unnest(array['songs', 'takes', 'charts', 'stems', 'mixes']) b;
-- … and writes nowhere in band A, neither rows nor objects.
select tests.denied(format('select tests.put_object(%L, %L, 10)', b, :'band_a' || '/' || gen_random_uuid() || '.bin'))
from unnest(array['songs', 'takes', 'charts', 'stems', 'mixes']) b;
select tests.refused(format('update storage.objects set metadata = %L where bucket_id = %L', '{"size":1}', b))
from unnest(array['songs', 'takes', 'charts', 'stems', 'mixes']) b;
select tests.refused(format('delete from storage.objects where bucket_id = %L', b))
from unnest(array['songs', 'takes', 'charts', 'stems', 'mixes']) b;
select tests.fails(format('select public.%s', call), 'Diese Session ist nicht in deiner ausgewählten Gruppe verfügbar.')
from unnest(array[
  format('join_session(%L, %L)', :'session', 'Zoe'), format('leave_session(%L)', :'session'),
  format('cancel_session(%L)', :'session'), format('shuffle_session_parts(%L)', :'session'),
  format('start_session(%L)', :'session'), format('assign_session_part(%L, %L, %L)', :'session', :'zoe', 'P1'),
  format('set_session_ready(%L, true, 1)', :'session'), format('finish_recording(%L, 0)', :'session'),
  format('set_reveal_ready(%L, true)', :'session'), format('schedule_reveal(%L)', :'session'),
  format('start_mix(%L, false, 0, %L, false, true)', :'session', 'clean'), format('retry_mix(%L, true)', :'session'),
  format('register_take(%L, %L, %L, 1, 0, 0, 71)', gen_random_uuid(), :'session', 'a')]) call;
select tests.fails(format('select public.%s', call), 'Diesen Song gibt es nicht (mehr) in deiner Band.')
from unnest(array[
  format('complete_song_upload(%L)', :'song'), format('cancel_song_upload(%L)', :'song'),
  format('retry_song(%L)', :'song'), format('save_chart(%L, 2, %L)', :'song', '{}'),
  format('create_session(%L, 2, 2, %L)', :'song', 'Zoe')]) call;
select tests.fails(format('select public.%s(%L)', f, :'take'), 'Diesen Take gibt es nicht (mehr).')
from unnest(array['complete_take_upload', 'select_take', 'remove_take']) f;

-- Even members never write shared rows directly.
select tests.act_as(:'anna');
select tests.refused(format('update public.%I set created_at = created_at', c.relname))
from pg_class c where c.relnamespace = 'public'::regnamespace and c.relkind = 'r';
select tests.refused(format('delete from public.%I', c.relname))
from pg_class c where c.relnamespace = 'public'::regnamespace and c.relkind = 'r';
select tests.refused(format('insert into public.%I default values', c.relname))
from pg_class c where c.relnamespace = 'public'::regnamespace and c.relkind = 'r' and c.relname <> 'groups';
select tests.denied(format('select tests.put_object(%L, %L, 10)', b, :'band_a' || '/' || gen_random_uuid() || '.bin'))
from unnest(array['charts', 'stems', 'mixes']) b;

-- Anonymous callers read nothing and call nothing.
select tests.act_as_anon();
select tests.denied(format('select * from public.%I', c.relname))
from pg_class c where c.relnamespace = 'public'::regnamespace and c.relkind = 'r';
select tests.eq(tests.visible('select * from storage.objects'), 0::bigint, 'anonymous sees no objects');
select tests.act_as_admin();
select tests.eq((select string_agg(p.proname, ',') from pg_proc p
                 where p.pronamespace = 'public'::regnamespace and has_function_privilege('anon', p.oid, 'execute')),
                null::text, 'no function open to anon');
-- The worker's procedures are the service role's alone.
select tests.eq((select string_agg(p.proname, ',' order by p.proname) from pg_proc p
                 where p.pronamespace = 'public'::regnamespace and has_function_privilege('service_role', p.oid, 'execute')
                   and not has_function_privilege('authenticated', p.oid, 'execute')
                   and p.proname in ('claim_job', 'report_job_progress', 'finish_song_job', 'finish_mix_job', 'fail_job', 'release_job')),
                'claim_job,fail_job,finish_mix_job,finish_song_job,release_job,report_job_progress', 'worker procedures');
-- Definer rights only with a pinned search path.
select tests.eq((select string_agg(p.proname, ',') from pg_proc p
                 where p.pronamespace = 'public'::regnamespace and p.prosecdef
                   and not coalesce(p.proconfig @> array['search_path=""'], false)),
                null::text, 'every definer function pins search_path');

-- Buckets are private, with limits.
select tests.eq((select string_agg(id || ':' || public || ':' || (file_size_limit is not null), ',' order by id) from storage.buckets),
                'charts:false:true,mixes:false:true,songs:false:true,stems:false:true,takes:false:true', 'five private buckets');
-- Realtime publishes what the screens subscribe to, with whole old rows.
select tests.eq((select string_agg(tablename, ',' order by tablename) from pg_publication_tables
                 where pubname = 'supabase_realtime'),
                'jobs,mixes,session_players,sessions,songs,takes', 'published tables');
select tests.eq((select string_agg(relname, ',') from pg_class c join pg_publication_tables t
                   on t.tablename = c.relname and t.schemaname = 'public'
                 where t.pubname = 'supabase_realtime' and c.relnamespace = 'public'::regnamespace and c.relreplident <> 'f'),
                null::text, 'replica identity full');
rollback;
